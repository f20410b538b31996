// "plugin:fs|write_text_file": writes a text file the page names, inside the
// file-system scope (the user's folders, and files picked in the save dialog).
// "plugin:fs|stat": what kind of entry a path inside that scope is, and its size.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/os_error.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

Status write_text(const std::filesystem::path& path, const std::string& contents) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Status::failure(io_error_to_text(errno));
  const size_t written = std::fwrite(contents.data(), 1, contents.size(), file);
  const int write_errno = errno;
  if (written != contents.size()) {
    std::fclose(file);
    return Status::failure(io_error_to_text(write_errno));
  }
  if (std::fclose(file) != 0) return Status::failure(io_error_to_text(errno));
  return Status::ok();
}

//   plugin:fs|stat                 { path }                      -> { isFile, isDirectory, size }
void answer_stat(PluginCall& call) {
  Result<std::string> path = text_arg(call.args, "path", "plugin:fs|stat");
  if (!path) return call.reply->reject(path.message());
  const PathScope& scope = call.shell->context().capability.fs_scope;
  if (!scope.allows(path.value())) return call.reply->reject(texts::path_forbidden(path.value()));
  struct stat info {};
  if (::stat(PathScope::canonical_form(path.value()).c_str(), &info) != 0) {
    return call.reply->reject(io_error_to_text(errno));
  }
  const nlohmann::json answer = {{"isFile", S_ISREG(info.st_mode)},
                                 {"isDirectory", S_ISDIR(info.st_mode)},
                                 {"size", static_cast<std::uint64_t>(info.st_size)}};
  call.reply->resolve(answer.dump());
}

class FsPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "fs"; }

  bool invoke(PluginCall& call) override {
    if (call.command == "stat") return answer_stat(call), true;
    if (call.command != "write_text_file") return false;
    Result<std::string> path = text_arg(call.args, "path", "plugin:fs|write_text_file");
    Result<std::string> contents = text_arg(call.args, "contents", "plugin:fs|write_text_file");
    if (!path) return call.reply->reject(path.message()), true;
    if (!contents) return call.reply->reject(contents.message()), true;
    const PathScope& scope = call.shell->context().capability.fs_scope;
    if (!scope.allows(path.value())) return call.reply->reject(texts::path_forbidden(path.value())), true;
    // Write where the scope check looked, after links were resolved.
    Status written = write_text(PathScope::canonical_form(path.value()), contents.value());
    if (!written) return call.reply->reject(written.message()), true;
    call.reply->resolve("null");
    return true;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace qv
