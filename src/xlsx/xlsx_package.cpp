/*
 * Reads parts of an XLSX zip archive through libzip and saves edited copies. ZipPackage owns a
 * read-only archive and finds parts by case-insensitive name; read_part inflates one whole part
 * into a string after checking its stated size. save_edited_package first copies the source file
 * byte for byte with plain reads and writes. It then reopens the copy with libzip, deletes and
 * replaces parts, and lets zip_close write the changes.
 */
#include "xlsx/xlsx_package.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zip.h>

#include "core/os_error.h"

namespace qv::xlsx {

namespace {

// zip_open reports only an error code; this turns it into libzip's message.
std::string zip_open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::optional<zip_uint64_t> locate(zip* archive, std::string_view name) {
  // Copied into a std::string for its terminating NUL; a negative index means there is no such
  // part.
  const zip_int64_t index = zip_name_locate(archive, std::string(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

Status copy_file(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::failure(io_error_to_text(errno));
  // No O_CREAT, so the output file must already exist; O_TRUNC drops its old content.
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Status::failure(io_error_to_text(error));
  }
  std::vector<char> buffer(1 << 20);
  Status status;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      status = Status::failure(io_error_to_text(errno));
      break;
    }
    // Loops because write may take fewer bytes than asked; on EINTR the same remaining bytes are
    // tried again.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        status = Status::failure(io_error_to_text(errno));
        break;
      }
      done += put;
    }
    if (!status) break;
  }
  ::close(in);
  // close can report a failed write, but its error replaces the status only when nothing failed
  // before.
  if (::close(out) != 0 && status) status = Status::failure(io_error_to_text(errno));
  return status;
}

}  // namespace

Result<std::unique_ptr<ZipPackage>> ZipPackage::open(const std::string& path) {
  int code = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) return Result<std::unique_ptr<ZipPackage>>::failure(zip_open_error_text(code));
  return std::unique_ptr<ZipPackage>(new ZipPackage(archive));
}

ZipPackage::~ZipPackage() { zip_discard(archive_); }

bool ZipPackage::has_part(std::string_view name) const { return locate(archive_, name).has_value(); }

Result<std::string> ZipPackage::read_part(std::string_view name) const {
  const auto index = locate(archive_, name);
  if (!index) return Result<std::string>::failure("missing part " + std::string(name));
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The buffer is sized from the stated size, so a part whose size libzip cannot state is a
  // failure.
  if (zip_stat_index(archive_, *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return Result<std::string>::failure(zip_strerror(archive_));
  }
  // Checked before allocating, so a part claiming more than 1 GiB never reserves its memory.
  if (stat.size > kMaxPartBytes) return Result<std::string>::failure("part too large: " + std::string(name));
  zip_file_t* file = zip_fopen_index(archive_, *index, 0);
  if (file == nullptr) return Result<std::string>::failure(zip_strerror(archive_));
  std::string content(static_cast<std::size_t>(stat.size), '\0');
  zip_uint64_t done = 0;
  while (done < stat.size) {
    const zip_int64_t got = zip_fread(file, content.data() + done, stat.size - done);
    // A zero or negative count ends the loop; the completeness test below then decides the
    // outcome.
    if (got <= 0) break;
    done += static_cast<zip_uint64_t>(got);
  }
  const bool complete = done == stat.size;
  // The file's error text is taken before zip_fclose frees the file.
  std::string error = complete ? "" : zip_file_strerror(file);
  zip_fclose(file);
  if (!complete) return Result<std::string>::failure(error.empty() ? "short read" : error);
  return content;
}

Status save_edited_package(const std::string& source_path, const std::string& output_path, const PackageEdits& edits) {
  if (Status copied = copy_file(source_path, output_path); !copied) return copied;
  int code = 0;
  // Opened for writing this time, on the copy rather than the source.
  zip* archive = zip_open(output_path.c_str(), 0, &code);
  if (archive == nullptr) return Status::failure(zip_open_error_text(code));
  auto fail = [&]() {
    Status failure = Status::failure(zip_strerror(archive));
    zip_discard(archive);
    return failure;
  };
  for (const auto& name : edits.removed) {
    // A removed name that is not in the archive is skipped.
    if (const auto index = locate(archive, name); index && zip_delete(archive, *index) != 0) return fail();
  }
  for (const auto& [name, content] : edits.replaced) {
    // The buffer stays owned by `edits`, which outlives zip_close below.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr) return fail();
    const auto index = locate(archive, name);
    // An existing part, matched without regard to case, is replaced in place; a new name is added,
    // flagged as UTF-8.
    const bool done = index ? zip_file_replace(archive, *index, source, 0) == 0
                            : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
    if (!done) {
      // libzip leaves a source it failed to use with the caller, so it is freed here.
      zip_source_free(source);
      return fail();
    }
  }
  // zip_close writes every edit; if it fails, fail() discards the archive.
  if (zip_close(archive) != 0) return fail();
  return Status::ok();
}

}  // namespace qv::xlsx
