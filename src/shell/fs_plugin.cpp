// "plugin:fs|write_text_file": writes a text file the page names, inside the
// file-system scope (the user's folders, and files picked in the save dialog).
// "plugin:fs|stat": what kind of entry a path inside that scope is, and its size.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/os_error.h"
#include "shell/open_without_links.h"
#include "shell/path_scope.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

Status write_text(const std::filesystem::path& canonical, const std::string& contents) {
  Result<int> opened = open_for_writing_without_links(canonical);
  if (!opened) return opened.status();
  const int fd = opened.value();
  std::string_view rest = contents;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      close(fd);
      return Status::failure(io_error_to_text(error));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (close(fd) != 0) return Status::failure(io_error_to_text(errno));
  return Status::ok();
}

//   plugin:fs|stat                 { path }                      -> { isFile, isDirectory, size }
void answer_stat(PluginCall& call) {
  Result<std::string> path = path_arg(call.args, "path", "plugin:fs|stat");
  if (!path) return call.reply->reject(path.message());
  // Look where the scope check looked, after links were resolved.
  const std::filesystem::path canonical = PathScope::canonical_form(path.value());
  const PathScope& scope = call.shell->context().capability.fs_scope;
  if (!scope.allows_canonical(canonical)) return call.reply->reject(texts::path_forbidden(path.value()));
  struct stat info {};
  if (::stat(canonical.c_str(), &info) != 0) {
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
    Result<std::string> path = path_arg(call.args, "path", "plugin:fs|write_text_file");
    Result<std::string> contents = text_arg(call.args, "contents", "plugin:fs|write_text_file");
    if (!path) return call.reply->reject(path.message()), true;
    if (!contents) return call.reply->reject(contents.message()), true;
    if (path.value().ends_with('/')) return call.reply->reject(texts::file_path_ends_in_slash(path.value())), true;
    // Write where the scope check looked, after links were resolved, and
    // follow no link that took the place of a part since.
    const std::filesystem::path canonical = PathScope::canonical_form(path.value());
    const PathScope& scope = call.shell->context().capability.fs_scope;
    if (!scope.allows_canonical(canonical)) return call.reply->reject(texts::path_forbidden(path.value())), true;
    Status written = write_text(canonical, contents.value());
    if (!written) return call.reply->reject(written.message()), true;
    call.reply->resolve("null");
    return true;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace qv
