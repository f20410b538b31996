// Writing a file so that it appears whole or not at all: the content goes to a
// temporary file in the target's own folder, which is renamed over the target
// once everything was written. A failed or abandoned write removes the
// temporary file and leaves any earlier file at the target untouched. The
// temporary file has a name that a later write into the folder knows for its
// own, and removes when its writer was killed (core/temporary_sibling.h).
//
//   auto file = AtomicFile::create(path);      // fails with "{} (os error {})"
//   if (!file) return file.status();
//   ... file.value().write(bytes) ...           // or let a library write to temp_path()
//   return file.value().commit();
//
// The final file gets the usual permissions of a new file (0666 less the
// umask), or keeps the permissions, and where the process may set them the
// owner and group, of the file it replaces. A symbolic link at the target is
// followed: the file it points to is replaced, the link stays. An existing
// device at the target is written in place instead; an existing named pipe or
// socket is refused at once (core/special_files.h).
// Failures are texts made by io_error_to_text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv {

// What happens to an existing regular file that a rename should not replace.
enum class ReplaceMode {
  // Always a temporary file and a rename; fails when the folder does not
  // let a temporary file be created.
  Rename,
  // The existing file keeps its place and takes the new content when it has
  // other hard links (so every name sees the new content) or when the folder
  // does not let a temporary file be created but the file itself may be
  // written. The content is then gathered in an unnamed temporary file and
  // copied into the file on commit, after the room for it was reserved, so
  // a failed write leaves the file as it was. Only for callers that write
  // through write() and write_at(), or that write the file at temp_path()
  // by name without renaming over it.
  InPlaceWhenNeeded,
};

class AtomicFile {
 public:
  // Opens a new temporary file beside `path`. The folder must exist.
  static Result<AtomicFile> create(const std::string& path, ReplaceMode mode = ReplaceMode::Rename);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // Appends `bytes` (unbuffered: hand over large pieces).
  Status write(std::string_view bytes);
  // Overwrites bytes already written, from `offset` on (a header whose counts
  // are known only at the end). Fails on a device that cannot seek.
  Status write_at(std::uint64_t offset, std::string_view bytes);
  // Flushes the content to disk and renames the temporary file over the
  // target (or copies it into the target kept in place). On failure the
  // temporary file is removed. A failure of an early flush (see
  // start_writeback) fails the commit too.
  Status commit();
  // Removes the temporary file; the target stays as it was.
  void abandon();

  // Where the content is being written, for libraries that write a file by
  // name; they may replace the file at this path before commit() (but not
  // when the file is staged: its path is then the descriptor's).
  const std::string& temp_path() const { return temp_path_; }
  const std::string& target_path() const { return target_path_; }

 private:
  enum class Kind {
    Sibling,  // a named temporary file beside the target, renamed over it
    Staged,   // an unnamed temporary file, copied into the target kept in place
    Device,   // the device at the target, written straight
  };

  // Opens the device at `target` and writes straight into it.
  static Result<AtomicFile> into_device(const std::string& target);
  // Opens the regular file at `target` to take the content on commit.
  static Result<AtomicFile> staged(const std::string& target);

  AtomicFile(std::string target_path, std::string temp_path, int fd, Kind kind);

  // Staged: reserves the room, copies the gathered content over the target's
  // and cuts the target to its length.
  Status copy_into_target();

  // Starts the disk's writing of the bytes appended since the last start,
  // once they make a long enough stretch, and has a long file flushed to
  // the disk's own storage as it grows (EarlyFlush).
  void start_writeback();
  // Ends the early flushing; its first failure, if any (an errno).
  int stop_early_flush();

  std::string target_path_;
  std::string temp_path_;
  int fd_ = -1;
  int target_fd_ = -1;  // Staged: the target, open for writing
  std::uint64_t appended_ = 0;        // bytes appended by write()
  std::uint64_t writeback_from_ = 0;  // where the disk's writing was last started
  bool pending_ = true;  // not yet committed or abandoned
  Kind kind_ = Kind::Sibling;
  class EarlyFlush;
  std::unique_ptr<EarlyFlush> early_flush_;  // from the first long stretch of a temporary file on
};

// Writes `bytes` as the whole content of `path` through an AtomicFile.
Status write_file_atomically(const std::string& path, std::string_view bytes,
                             ReplaceMode mode = ReplaceMode::Rename);

}  // namespace qv
