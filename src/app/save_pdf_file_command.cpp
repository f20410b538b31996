#include "app/save_pdf_file_command.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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

// Creates the folder chain above `path` when its parent cannot be found.
Status create_parent_folder(const std::string& path) {
  const std::string parent = parent_folder(path);
  struct stat info;
  if (parent.empty() || stat(parent.c_str(), &info) == 0) return Status::ok();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return Status::failure(io_error_to_text(error.value()));
  return Status::ok();
}

// `data`: the bytes held in the call, or to be read from the stream they
// were handed over in.
struct FileContent {
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<ByteStream> stream;
};

// The bytes that were read ahead while the message was parsed or handed
// over ahead of it (moved out of `cells`), or else the array of numbers as
// parsed; an element that is not a byte fails either way with the same
// reason.
Result<FileContent> file_content_from_json(const nlohmann::json& value, PreReadCells& cells) {
  if (const auto index = pre_read_index(value); index && *index < cells.bytes.size()) {
    PreReadBytes& read = cells.bytes[*index];
    if (read.fault) return Result<FileContent>(byte_from_json(*read.fault).status());
    return Result<FileContent>(FileContent{std::move(read.bytes), std::move(read.stream)});
  }
  auto bytes = array_from_json(value, byte_from_json);
  if (!bytes) return Result<FileContent>(bytes.status());
  return Result<FileContent>(FileContent{bytes.take(), nullptr});
}

}  // namespace

Status save_file_bytes(const std::string& path, const std::vector<std::uint8_t>& data) {
  if (Status created = create_parent_folder(path); !created) return created;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return write_file_atomically(path, bytes, ReplaceMode::InPlaceWhenNeeded);
}

Status save_file_stream(const std::string& path, ByteStream& stream) {
  if (Status created = create_parent_folder(path); !created) return created;
  auto file = AtomicFile::create(path, ReplaceMode::InPlaceWhenNeeded);
  if (!file) return file.status();
  std::vector<std::uint8_t> piece(std::size_t{1} << 20);
  for (;;) {
    auto read = stream.read(piece);
    if (!read) return read.status();  // the temporary file goes; an earlier file stays
    if (read.value() == 0) break;
    const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), read.value());
    if (Status written = file.value().write(bytes); !written) return written;
  }
  return file.value().commit();
}

void run_save_pdf_file(PageCall call) {
  ArgumentReader arguments(call.command, call.args);
  auto path = arguments.required("path", path_from_json);
  if (!path) return call.reply->reject(path.message());
  auto data = arguments.required("data", [&call](const nlohmann::json& value) {
    return file_content_from_json(value, call.cells);
  });
  if (!data) return call.reply->reject(data.message());

  const FileContent& content = data.value();
  Status saved = content.stream ? save_file_stream(path.value(), *content.stream)
                                : save_file_bytes(path.value(), content.bytes);
  if (!saved) return call.reply->reject(saved.message());
  call.reply->resolve("null");
}

}  // namespace qv
