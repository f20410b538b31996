#include "app/save_pdf_file_command.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/argument_reader.h"
#include "core/atomic_file.h"
#include "core/os_error.h"

namespace qv {

namespace {

// The path without its last component (trailing separators ignored); empty
// for a bare file name, "/" for a file at the root.
std::string parent_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

Status save_file_bytes(const std::string& path, const std::vector<std::uint8_t>& data) {
  const std::string parent = parent_folder(path);
  struct stat info;
  if (!parent.empty() && stat(parent.c_str(), &info) != 0) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return Status::failure(io_error_to_text(error.value()));
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return write_file_atomically(path, bytes, ReplaceMode::InPlaceWhenNeeded);
}

void run_save_pdf_file(PageCall call) {
  ArgumentReader arguments(call.command, call.args);
  auto path = arguments.required("path", path_from_json);
  if (!path) return call.reply->reject(path.message());
  auto data = arguments.required("data", array_of(byte_from_json));
  if (!data) return call.reply->reject(data.message());

  if (Status saved = save_file_bytes(path.value(), data.value()); !saved) return call.reply->reject(saved.message());
  call.reply->resolve("null");
}

}  // namespace qv
