/*
 * Saves an edited copy of a package by copying the source file byte for byte and then, through
 * libzip, deleting the removed parts and replacing or adding each replaced one. Each replaced part
 * is deflated here and given to libzip as already compressed data by a source callback over a
 * DeflatedPart. Those DeflatedParts must stay alive until zip_close has read them. The same file
 * also bounds how much of one part is held in memory, and reads every unchanged part to its end so
 * that its stored CRC is checked before the copy keeps it.
 */
#include "xlsx/rewrite/xlsx_package.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "core/open_to_read.h"
#include "core/ordered_pieces.h"
#include "core/os_error.h"
#include "formats/ordered_deflate.h"
#include "xlsx/xlsx_texts.h"

namespace qv::xlsx {

namespace {

// zip_open reports failure only as a code, with no archive to ask, so a zip_error_t is built from
// the code and released once its text is taken.
std::string zip_open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The text of a failure of `archive`: the operating system's text where a
// call of the system failed (a full disk, a size limit), libzip's otherwise.
std::string archive_failure_text(zip* archive) {
  zip_error_t* error = zip_get_error(archive);
  // A system error type with a nonzero code carries an errno-style value, which gives a more
  // precise text than libzip's own.
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
    return io_error_to_text(zip_error_code_system(error));
  }
  return zip_error_strerror(error);
}

// zip_name_locate needs a NUL-terminated name, hence the copy into a std::string; a negative index
// means the name is absent.
std::optional<zip_uint64_t> locate(zip* archive, std::string_view name) {
  const zip_int64_t index = zip_name_locate(archive, std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

Status copy_file(const std::string& from, const std::string& to) {
  const int in = open_to_read(from.c_str());
  if (in < 0) return Status::failure(io_error_to_text(errno));
  // There is no O_CREAT, so the output file must already exist; O_TRUNC keeps a longer earlier
  // file from leaving a tail after the copied bytes.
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
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      status = Status::failure(io_error_to_text(errno));
      break;
    }
    // write may take fewer bytes than asked, so it is repeated from `done` until the whole chunk
    // read is written; an interrupted write is retried without advancing.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        status = Status::failure(io_error_to_text(errno));
        break;
      }
      done += put;
    }
    // A write failure only leaves the inner loop, so this break stops the copy as well.
    if (!status) break;
  }
  ::close(in);
  // Closing the output can report a deferred write error; that error is kept only when nothing
  // failed earlier, so the first failure is the one returned.
  if (::close(out) != 0 && status) status = Status::failure(io_error_to_text(errno));
  return status;
}

// A replaced part, deflated here at zlib's default level and handed to libzip
// as already compressed data: libzip would otherwise compress it at its
// maximum level, several times slower for a large worksheet.
struct DeflatedPart {
  // Allocated without being filled: only the pages the compressed bytes
  // take are ever touched, though the buffer is as large as the part.
  std::unique_ptr<char[]> compressed;
  // The count of valid bytes in whichever buffer is used; `compressed` itself is deflateBound
  // bytes long.
  std::size_t compressed_size = 0;
  std::string pieces;  // a large part's compressed bytes, in place of `compressed`
  // `size` and `crc` describe the inflated part, `offset` is the read position reset on each open,
  // and `error` is what ZIP_SOURCE_ERROR reports.
  zip_uint64_t size = 0;
  std::uint32_t crc = 0;
  zip_uint64_t offset = 0;
  zip_error_t error{};

  const char* data() const { return compressed ? compressed.get() : pieces.data(); }
};

// A part up to this size is deflated whole on this thread; a larger one in
// pieces of kDeflatePieceBytes on several threads, joined into one stream.
constexpr std::size_t kDeflateWholeBytes = 4u << 20;
// For example, a 10 MiB part exceeds the 4 MiB limit and is deflated as ten 1 MiB pieces.
constexpr std::size_t kDeflatePieceBytes = 1u << 20;

bool deflate_in_pieces(const std::string& content, DeflatedPart& part) {
  // One eighth of the content plus a little is a first guess at the compressed size; the string
  // still grows if the pieces need more.
  part.pieces.reserve(content.size() / 8 + 64);
  bool first = true;
  OrderedDeflate deflate(default_piece_workers(), kDeflatePieceBytes, [&](const DeflatedPiece& piece) {
    part.pieces.append(piece.bytes());
    // The whole part's CRC is built piece by piece: the first piece's CRC is taken as is, and each
    // later one is joined using that piece's length.
    part.crc = first ? piece.crc : crc32_of_joined(part.crc, piece.crc, piece.size);
    first = false;
    return Status::ok();
  });
  if (!deflate.write(content) || !deflate.finish()) return false;
  // The pieces end with sync flushes; an empty final block closes the stream.
  constexpr char kEmptyFinalBlock[] = {0x03, 0x00};
  part.pieces.append(kEmptyFinalBlock, sizeof kEmptyFinalBlock);
  part.compressed_size = part.pieces.size();
  return true;
}

std::unique_ptr<DeflatedPart> deflate_part(const std::string& content) {
  auto part = std::make_unique<DeflatedPart>();
  zip_error_init(&part->error);
  part->size = content.size();
  // A part over kDeflateWholeBytes goes to the pieces path; a failure there yields null, as on
  // this path.
  if (content.size() > kDeflateWholeBytes) return deflate_in_pieces(content, *part) ? std::move(part) : nullptr;
  part->crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
  z_stream stream{};
  // Negative window bits ask for raw deflate with no zlib header or trailer, which is the form a
  // zip entry stores.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return nullptr;
  }
  const std::size_t bound = deflateBound(&stream, content.size());
  part->compressed.reset(new char[bound]);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.next_out = reinterpret_cast<Bytef*>(part->compressed.get());
  int result = Z_OK;
  // avail_in and avail_out are 32-bit: feed large parts in pieces.
  std::size_t in_left = content.size();
  std::size_t out_left = bound;
  while (result == Z_OK) {
    // Each call is given at most 1 GiB in and out, and Z_FINISH is passed only once the rest of
    // the input fits in this call: 1.5 GiB left becomes 1 GiB with Z_NO_FLUSH, then 0.5 GiB with
    // Z_FINISH.
    const auto in_piece = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
    const auto out_piece = static_cast<uInt>(std::min<std::size_t>(out_left, 1u << 30));
    stream.avail_in = in_piece;
    stream.avail_out = out_piece;
    result = deflate(&stream, in_piece == in_left ? Z_FINISH : Z_NO_FLUSH);
    // zlib advances next_in and next_out by itself; only the counts of what remains are kept here.
    in_left -= in_piece - stream.avail_in;
    out_left -= out_piece - stream.avail_out;
  }
  // The loop ends on any result other than Z_OK, and only Z_STREAM_END means the whole input was
  // compressed.
  const bool finished = result == Z_STREAM_END;
  part->compressed_size = stream.total_out;
  deflateEnd(&stream);
  return finished ? std::move(part) : nullptr;
}

// Because STAT reports the compressed size, the deflate method and the CRC, libzip writes the
// bytes served by READ as they are instead of compressing them again.
zip_int64_t deflated_part_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(state);
  switch (command) {
    // Opening resets the position, so libzip can read the part from its start more than once.
    case ZIP_SOURCE_OPEN: part->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
      // The read takes at most what is left, so it returns 0 at the end, which libzip takes as end
      // of data.
      const zip_uint64_t piece = std::min<zip_uint64_t>(length, part->compressed_size - part->offset);
      std::memcpy(data, part->data() + part->offset, piece);
      part->offset += piece;
      return static_cast<zip_int64_t>(piece);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = part->size;
      stat->comp_size = part->compressed_size;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = part->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_FREE: return 0;  // the part belongs to the caller
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// The limit is 48 times the package's size, bounded by a floor and kMaxPartBytes: a 100 KiB
// package gets the 48 MiB floor, a 2 MiB one gets 96 MiB, and a 30 MiB one is capped at 1 GiB.
std::uint64_t max_held_part_bytes(const ZipPackage& package) {
  constexpr std::uint64_t kFloor = 48ull << 20;
  constexpr std::uint64_t kPerPackageByte = 48;
  return std::min(kMaxPartBytes, std::max(kFloor, package.file_size() * kPerPackageByte));
}

Result<std::string> read_held_part(const ZipPackage& package, const std::string& stored_name) {
  const std::uint64_t limit = max_held_part_bytes(package);
  // Opening before reading gives the part's stated inflated size, so an oversized part is refused
  // without inflating it.
  auto stream = package.open_part(stored_name, limit);
  if (!stream) return stream.status();
  if (const std::uint64_t stated = stream.value()->stated_size(); stated > limit) {
    return Result<std::string>::failure(part_too_large_to_hold_text(stated, limit, package.file_size()));
  }
  stream.value().reset();
  return package.read_part(stored_name, limit);
}

Status check_copied_parts(const ZipPackage& package, const PackageEdits& edits, const std::set<std::string>& checked) {
  std::vector<std::string> names = package.part_names();
  // Sorting fixes the order in which parts are checked, so the damaged part named is the same from
  // run to run.
  std::sort(names.begin(), names.end());
  std::vector<char> buffer(1 << 20);
  for (const std::string& name : names) {
    if (edits.replaced.contains(name) || edits.removed.contains(name) || checked.contains(name)) continue;
    // No size limit is needed here: the part is streamed through a 1 MiB buffer and never held
    // whole.
    auto stream = package.open_part(name, UINT64_MAX);
    if (!stream) return Status::failure(damaged_part_text(name, stream.message()));
    // The stream checks the stored CRC-32 once it has given every byte.
    for (;;) {
      auto got = stream.value()->read(buffer.data(), buffer.size());
      if (!got) return Status::failure(damaged_part_text(name, got.message()));
      if (got.value() == 0) break;
    }
  }
  return Status::ok();
}

Status save_edited_package(const std::string& source_path, const std::string& output_path, const PackageEdits& edits) {
  // The whole source is copied first, so every part not edited keeps its stored bytes.
  if (Status copied = copy_file(source_path, output_path); !copied) return copied;
  int code = 0;
  zip* archive = zip_open(output_path.c_str(), 0, &code);
  if (archive == nullptr) return Status::failure(zip_open_error_text(code));
  // The failure text is taken before zip_discard, which frees the archive along with its error.
  auto fail = [&]() {
    Status failure = Status::failure(archive_failure_text(archive));
    zip_discard(archive);
    return failure;
  };
  for (const auto& name : edits.removed) {
    // A removed name that the copy lacks is skipped rather than treated as a failure.
    if (const auto index = locate(archive, name); index && zip_delete(archive, *index) != 0) return fail();
  }
  // The compressed parts must live until zip_close has written them.
  std::vector<std::unique_ptr<DeflatedPart>> parts;
  for (const auto& [name, content] : edits.replaced) {
    parts.push_back(deflate_part(content));
    if (!parts.back()) {
      zip_discard(archive);
      return Status::failure("cannot compress " + name);
    }
    zip_source_t* source = zip_source_function(archive, deflated_part_source, parts.back().get());
    if (source == nullptr) return fail();
    const auto index = locate(archive, name);
    const bool done = index ? zip_file_replace(archive, *index, source, 0) == 0
                            : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
    if (!done) {
      // When replace or add fails, the archive has not taken the source, so it is freed here; on
      // success the archive owns it.
      zip_source_free(source);
      return fail();
    }
  }
  // zip_close is what reads every source and writes the file, so the DeflatedParts in `parts` are
  // needed until it returns.
  if (zip_close(archive) != 0) return fail();
  return Status::ok();
}

}  // namespace qv::xlsx
