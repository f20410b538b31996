/*
 * Opens a ZIP package through libzip and hands out one stream per part. ZipPackage::open refuses
 * directories and compound documents before libzip sees the file, then indexes every entry by its
 * stored name and by a folded name. open_part chooses the per-part limit. For a plain deflated
 * entry it opens the raw bytes, which ZipPartStream inflates with ISA-L; other entries are read
 * through libzip. Every read of every part counts against a single InflateBudget owned by the
 * package, so once the parts together pass it, further opens and reads fail.
 */
#include "reading/xlsx/zip_package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "core/open_to_read.h"
#include "reading/reader_texts.h"
#include "reading/xlsx/prefetching_reader.h"

namespace qv {
namespace {

// Past this ratio of inflated to compressed bytes (and past the floor) a part
// is taken for a decompression bomb. Real worksheets stay far below it.
constexpr std::uint64_t kRatioLimit = 256;
// Together with kRatioLimit, a part may inflate to max(256 MiB, 256 × its compressed size): 2 MiB
// compressed gives 512 MiB, while 100 KiB compressed gets the 256 MiB floor.
constexpr std::uint64_t kRatioFloor = 256ull * 1024 * 1024;
// The whole package may inflate to this multiple of its file size (at least
// the floor): more than that is a crafted file that would only waste time.
constexpr std::uint64_t kPackageRatioLimit = 256;
// A 10 MiB file gets a budget of 2.5 GiB; a 1 MiB file gets the 1 GiB floor.
constexpr std::uint64_t kPackageBudgetFloor = 1ull << 30;
// Compressed bytes read from the archive at a time when inflating raw, and
// how many such reads may be ahead of the inflater.
constexpr std::size_t kRawInputSize = 256u << 10;
constexpr std::size_t kRawInputsAhead = 4;

// Folds a name for the loose lookup: '\' becomes '/', ASCII letters become lower case, and one
// leading '/' is dropped, so "/XL\Workbook.xml" gives "xl/workbook.xml".
std::string fold_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!folded.empty() && folded[0] == '/') folded.erase(0, 1);
  return folded;
}

// Turns a libzip error code into its message through a temporary zip_error_t, which is finished
// before returning.
std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// An OLE compound document: an older binary workbook, or an encrypted
// package (which holds a stream named "EncryptedPackage").
bool is_compound_document(int fd) {
  unsigned char head[8];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return std::memcmp(head, signature, sizeof head) == 0;
}

bool holds_encrypted_package_stream(int fd) {
  // The directory entry name is UTF-16LE; scan the file for it in chunks.
  static const char name[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
  constexpr std::size_t name_size = sizeof name - 1;
  constexpr std::size_t chunk = 1 << 20;
  constexpr std::uint64_t scan_limit = 512ull << 20;
  std::vector<char> buffer(chunk + name_size);
  std::uint64_t offset = 0;
  std::size_t carried = 0;
  // Only the first 512 MiB are scanned; a name past that point, a read error or the end of the
  // file gives false.
  while (offset < scan_limit) {
    const ssize_t got = ::pread(fd, buffer.data() + carried, chunk, static_cast<off_t>(offset));
    if (got <= 0) return false;
    const std::size_t size = carried + static_cast<std::size_t>(got);
    if (memmem(buffer.data(), size, name, name_size) != nullptr) return true;
    offset += static_cast<std::uint64_t>(got);
    // The last name_size - 1 bytes are carried to the front so that a name split across two chunks
    // is still found. Fewer are carried when less is in the buffer.
    carried = std::min(size, name_size - 1);
    std::memmove(buffer.data(), buffer.data() + size - carried, carried);
  }
  return false;
}

}  // namespace

ZipPartStream::ZipPartStream(zip_file* file, std::string name, std::uint64_t limit, InflateBudget& budget)
    : file_(file), name_(std::move(name)), limit_(limit), budget_(budget) {}

ZipPartStream::~ZipPartStream() {
  input_ahead_.reset();  // its thread reads the file
  zip_fclose(file_);
}

void ZipPartStream::read_compressed_ahead() {
  // Only raw-inflated parts read ahead, and only once. input_ is freed because blocks now come
  // from the reader's own buffers.
  if (!inflater_ || input_ahead_) return;
  input_ahead_ = std::make_unique<PrefetchingReader>(
      [this](char* out, std::size_t capacity) -> Result<std::size_t> { return read_compressed(out, capacity); },
      kRawInputSize, kRawInputsAhead);
  input_.reset();
}

Result<std::size_t> ZipPartStream::read_compressed(char* out, std::size_t capacity) {
  const zip_int64_t got = zip_fread(file_, out, capacity);
  if (got < 0) return damaged(zip_file_strerror(file_));
  return static_cast<std::size_t>(got);
}

void ZipPartStream::enable_raw_inflate(std::uint32_t crc, std::uint64_t size) {
  inflater_ = std::make_unique<inflate_state>();
  isal_inflate_init(inflater_.get());
  inflater_->crc_flag = ISAL_GZIP_NO_HDR;  // keeps the CRC-32 of the output, as ZIP states it
  input_.reset(new unsigned char[kRawInputSize]);
  stated_crc_ = crc;
  stated_size_ = size;
}

bool ZipPartStream::leave_crc_check_to_caller() {
  if (!inflater_) return false;
  inflater_->crc_flag = ISAL_DEFLATE;  // a plain deflate stream: no checksum kept
  crc_checked_by_caller_ = true;
  return true;
}

Status ZipPartStream::check_crc(std::uint32_t crc) const {
  return crc == stated_crc_ ? Status::ok() : damaged("CRC error");
}

Status ZipPartStream::damaged(std::string_view reason) const {
  return Status::failure(reader_texts::workbook_zip_error(std::string(reason) + " in " + name_));
}

// Inflates until out is full or the last deflate block is done. Whenever ISA-L has used all its
// input, the input is refilled from the archive or from the read-ahead thread.
Result<std::size_t> ZipPartStream::inflate_raw(char* out, std::size_t capacity) {
  inflate_state& state = *inflater_;
  state.next_out = reinterpret_cast<std::uint8_t*>(out);
  state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX));
  const std::uint32_t wanted = state.avail_out;
  while (state.avail_out > 0 && !inflated_all_) {
    if (state.avail_in == 0 && !input_ended_) {
      const unsigned char* input = input_.get();
      std::size_t got = 0;
      if (input_ahead_) {
        auto block = input_ahead_->next();
        if (!block) return block.status();
        input = reinterpret_cast<const unsigned char*>(block.value().first);
        got = block.value().second;
      } else {
        auto read = read_compressed(reinterpret_cast<char*>(input_.get()), kRawInputSize);
        if (!read) return read.status();
        got = read.value();
      }
      if (got == 0) input_ended_ = true;
      state.next_in = const_cast<unsigned char*>(input);
      state.avail_in = static_cast<std::uint32_t>(got);
    }
    const int code = isal_inflate(&state);
    if (code != ISAL_DECOMP_OK) return damaged("Compressed data invalid");
    if (state.block_state == ISAL_BLOCK_FINISH) {
      inflated_all_ = true;
    } else if (input_ended_ && state.avail_in == 0 && state.avail_out > 0) {
      return damaged("Compressed data invalid");  // the stream stops before its last block
    }
  }
  const std::size_t produced = wanted - state.avail_out;
  // The end is checked only on the call that produces nothing after the last block. By then
  // total_, which read() raises after each call, already holds every byte produced.
  if (inflated_all_ && produced == 0) {
    // The end of the part: what came out must be what the archive states.
    if (total_ != stated_size_) return damaged("Unexpected length of data");
    if (!crc_checked_by_caller_) {
      if (Status checked = check_crc(state.crc); !checked) return checked;
    }
  }
  return produced;
}

// Both paths count toward the part's limit and the package budget. The bytes of a read that
// crosses either one are already in out, but the call fails.
Result<std::size_t> ZipPartStream::read(char* out, std::size_t capacity) {
  std::size_t got = 0;
  if (inflater_) {
    auto inflated = inflate_raw(out, capacity);
    if (!inflated) return inflated.status();
    got = inflated.value();
  } else {
    const zip_int64_t read = zip_fread(file_, out, capacity);
    if (read < 0) return damaged(zip_file_strerror(file_));
    got = static_cast<std::size_t>(read);
  }
  total_ += got;
  if (total_ > limit_) return Status::failure(reader_texts::workbook_part_too_large(name_, limit_));
  // spend() adds the bytes even when it returns false, so the shared budget stays exhausted for
  // every other part as well.
  if (!budget_.spend(got)) return Status::failure(reader_texts::workbook_inflate_budget_spent(budget_.limit()));
  return got;
}

Result<std::unique_ptr<ZipPackage>> ZipPackage::open(const std::string& path) {
  const int fd = open_to_read(path.c_str());
  if (fd < 0) return Status::failure(reader_texts::workbook_io_error(errno));
  struct stat info {};
  // If fstat fails, info stays zeroed: the directory test is skipped, and the file size, and with
  // it the budget, falls to the 1 GiB floor.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Status::failure(reader_texts::workbook_io_error(EISDIR));
  }
  // Compound documents are caught before libzip sees them, so an encrypted package gives the
  // password text rather than a ZIP error.
  if (is_compound_document(fd)) {
    const bool encrypted = holds_encrypted_package_stream(fd);
    ::close(fd);
    if (encrypted) return Status::failure(reader_texts::workbook_password_protected());
    return Status::failure(reader_texts::workbook_zip_error(
        "invalid Zip archive: the file is a compound document (an older binary workbook), not a ZIP package"));
  }
  int code = 0;
  zip* archive = zip_fdopen(fd, 0, &code);
  // On success the archive takes over fd and zip_discard later closes it; on failure fd is closed
  // here.
  if (archive == nullptr) {
    ::close(fd);
    if (code == ZIP_ER_READ || code == ZIP_ER_OPEN) {
      return Status::failure(reader_texts::workbook_io_error(errno != 0 ? errno : EIO));
    }
    return Status::failure(reader_texts::workbook_zip_error("invalid Zip archive: " + zip_error_text(code)));
  }
  std::unique_ptr<ZipPackage> package(new ZipPackage(archive, static_cast<std::uint64_t>(info.st_size)));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    package->exact_.emplace(name, static_cast<std::uint64_t>(i));
    const auto [earlier, added] = package->folded_.emplace(fold_name(name), name);
    // Only the first clash is kept. earlier->second is the first stored name with that folded
    // form, and name is the one that clashed with it.
    if (!added && !package->name_clash_) package->name_clash_.emplace(earlier->second, name);
  }
  return package;
}

ZipPackage::ZipPackage(zip* archive, std::uint64_t file_size)
    : archive_(archive),
      file_size_(file_size),
      budget_(std::make_unique<InflateBudget>(std::max(kPackageBudgetFloor, file_size * kPackageRatioLimit))) {}

ZipPackage::~ZipPackage() { zip_discard(archive_); }

// The exact map is tried first, so an exactly matching stored name wins over a case-folded one.
std::optional<std::string> ZipPackage::find(std::string_view part_name) const {
  if (auto it = exact_.find(std::string(part_name)); it != exact_.end()) return it->first;
  if (auto it = folded_.find(fold_name(part_name)); it != folded_.end()) return it->second;
  return std::nullopt;
}

Result<std::unique_ptr<ZipPartStream>> ZipPackage::open_part(const std::string& stored_name,
                                                             std::uint64_t absolute_limit) const {
  auto it = exact_.find(stored_name);
  if (it == exact_.end()) return Status::failure(reader_texts::workbook_invalid("missing part " + stored_name));
  zip_stat_t stat;
  zip_stat_init(&stat);
  std::uint64_t limit = absolute_limit;
  if (zip_stat_index(archive_, it->second, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE)) {
    const std::uint64_t relative = std::max(kRatioFloor, stat.comp_size * kRatioLimit);
    limit = std::min(limit, relative);
  }
  // Refused before opening, so no part opens once the parts read so far have spent the budget.
  if (budget_->exhausted()) return inflate_budget_failure();
  // A plain deflated entry is read raw and inflated here; stored, encrypted
  // or otherwise compressed entries are left to libzip.
  constexpr zip_uint64_t kRawNeeds = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  // The raw path needs the size and CRC to check the result, and needs the method fields to be
  // sure the bytes are plain, unencrypted deflate.
  const bool raw = (stat.valid & kRawNeeds) == kRawNeeds && stat.comp_method == ZIP_CM_DEFLATE &&
                   stat.encryption_method == ZIP_EM_NONE;
  // ZIP_FL_COMPRESSED makes libzip return the entry's compressed bytes unchanged, for ISA-L to
  // inflate.
  zip_file* file = zip_fopen_index(archive_, it->second, raw ? ZIP_FL_COMPRESSED : 0);
  if (file == nullptr) {
    const int code = zip_error_code_zip(zip_get_error(archive_));
    // libzip reports a missing or wrong password, or an encryption it cannot read, at open time;
    // all three give the password text.
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP) {
      return Status::failure(reader_texts::workbook_password_protected());
    }
    return Status::failure(
        reader_texts::workbook_zip_error(std::string(zip_strerror(archive_)) + " in " + stored_name));
  }
  std::unique_ptr<ZipPartStream> stream(new ZipPartStream(file, stored_name, limit, *budget_));
  if (stat.valid & ZIP_STAT_SIZE) stream->stated_size_ = stat.size;
  if (raw) stream->enable_raw_inflate(stat.crc, stat.size);
  return stream;
}

std::vector<std::string> ZipPackage::part_names() const {
  std::vector<std::string> names;
  names.reserve(exact_.size());
  for (const auto& entry : exact_) names.push_back(entry.first);
  return names;
}

Result<std::string> ZipPackage::read_part(const std::string& stored_name, std::uint64_t absolute_limit) const {
  auto stream = open_part(stored_name, absolute_limit);
  if (!stream) return stream.status();
  std::string bytes;
  std::size_t size = 0;
  for (;;) {
    // Grows the string by 64 KiB before each read and trims it to the bytes actually read at the
    // end. The stream's limits end the loop for an oversized part.
    bytes.resize(size + 64 * 1024);
    auto got = stream.value()->read(bytes.data() + size, 64 * 1024);
    if (!got) return got.status();
    if (got.value() == 0) break;
    size += got.value();
  }
  bytes.resize(size);
  return bytes;
}

Status ZipPackage::inflate_budget_failure() const {
  return Status::failure(reader_texts::workbook_inflate_budget_spent(budget_->limit()));
}

}  // namespace qv
