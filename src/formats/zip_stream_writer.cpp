/*
 * Writes a zip archive in one pass into a sink. Each member gets a local header at the current
 * offset, then its data, and for deflated members a data descriptor holding the CRC and sizes. The
 * Member records gathered in members_ become the central directory and end records in finish.
 * Stored members are written whole in one call. Deflated ones pass through an ISA-L level 1 stream
 * that sends output in 64 KiB batches. Joined members copy bytes that were deflated elsewhere and
 * combine the pieces' CRCs. member_open_ and member_joined_ allow one open member at a time and
 * decide which write call applies to it.
 */
#include "formats/zip_stream_writer.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <ctime>
#include <limits>

namespace qv {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndOfCentralDirectory = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8Names = 1u << 11;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// 32-bit fields saturate at this value, which tells readers to take the real value from the zip64
// fields.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kOutPiece = 1 << 16;

// Zip fields are little-endian, low byte first.
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t clamp32(std::uint64_t v) { return v >= kMax32 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(v); }

// Passing the previous result as crc continues one CRC over all bytes fed so far, which lets write
// be called any number of times for one member. Input is fed in pieces of at most 1 GiB.
std::uint32_t crc_of(std::uint32_t crc, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<std::uint64_t>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), piece);
    bytes.remove_prefix(piece);
  }
  return crc;
}

Status deflate_failure(const char* what) { return Status::failure(std::string("deflate failed: ") + what); }

}  // namespace

// ISA-L's deflate at its fastest level: several times zlib's pace at its
// fastest, so that packaging keeps up with the rows.
struct ZipStreamWriter::Deflater {
  isal_zstream stream{};
  std::vector<std::uint8_t> level_buffer;
};

// The timestamp is taken once here and stamped on every member and directory entry.
ZipStreamWriter::ZipStreamWriter(ByteSink sink) : sink_(std::move(sink)), deflater_(std::make_unique<Deflater>()) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // DOS dates cannot express years before 1980 (tm_year 80). Seconds are stored in two-second
  // units, e.g. 14:35:27 → (14<<11)|(35<<5)|13.
  if (localtime_r(&now, &local) != nullptr && local.tm_year >= 80) {
    dos_time_ = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    dos_date_ = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  } else {
    // dos_time_ keeps its initial 0, i.e. midnight.
    dos_date_ = (1 << 5) | 1;  // 1980-01-01
  }
}

ZipStreamWriter::~ZipStreamWriter() = default;

// written_ counts every byte handed to the sink, so each member's offset and the directory offset
// come from it.
Status ZipStreamWriter::emit(std::string_view bytes) {
  written_ += bytes.size();
  return sink_(bytes);
}

Status ZipStreamWriter::write_local_header(const Member& member) {
  std::string header;
  put32(header, kLocalHeader);
  put16(header, 20);
  put16(header, member.flags);
  put16(header, member.method);
  put16(header, dos_time_);
  put16(header, dos_date_);
  // With a data descriptor the CRC and sizes follow the data.
  const bool known = (member.flags & kFlagDataDescriptor) == 0;
  put32(header, known ? member.crc : 0);
  put32(header, known ? clamp32(member.compressed) : 0);
  put32(header, known ? clamp32(member.size) : 0);
  put16(header, static_cast<std::uint16_t>(member.name.size()));
  // The extra field length is always 0, so local headers carry no zip64 fields; only the central
  // directory does.
  put16(header, 0);
  header += member.name;
  return emit(header);
}

Status ZipStreamWriter::add_stored(std::string_view name, std::string_view bytes) {
  // A member cannot start while another is open, since its header would land inside that member's
  // data.
  if (member_open_) return Status::failure("zip member still open");
  Member member;
  member.name = std::string(name);
  member.method = kStored;
  member.flags = kFlagUtf8Names;
  member.crc = crc_of(0, bytes);
  member.compressed = member.size = bytes.size();
  // The offset is taken before the header goes out, because the directory entry points at the
  // local header.
  member.offset = written_;
  if (Status status = write_local_header(member); !status) return status;
  if (Status status = emit(bytes); !status) return status;
  members_.push_back(std::move(member));
  return Status::ok();
}

Status ZipStreamWriter::add_deflated(std::string_view name, std::string_view bytes) {
  if (Status status = begin_deflated(name); !status) return status;
  if (Status status = write(bytes); !status) return status;
  return end_member();
}

Status ZipStreamWriter::open_deflated_member(std::string_view name) {
  if (member_open_) return Status::failure("zip member still open");
  Member member;
  member.name = std::string(name);
  member.method = kDeflated;
  // With the descriptor flag set, the header gets zeros for CRC and sizes. The member is pushed so
  // that members_.back() is the open member for write and end_member.
  member.flags = kFlagUtf8Names | kFlagDataDescriptor;
  member.offset = written_;
  if (Status status = write_local_header(member); !status) return status;
  members_.push_back(std::move(member));
  member_open_ = true;
  return Status::ok();
}

Status ZipStreamWriter::begin_deflated(std::string_view name) {
  if (Status status = open_deflated_member(name); !status) return status;
  // Raw deflate (no zlib header), as zip members hold it.
  isal_zstream& stream = deflater_->stream;
  // The one stream is reset for each deflated member, so no state carries over from the previous
  // member.
  isal_deflate_init(&stream);
  deflater_->level_buffer.resize(ISAL_DEF_LVL1_DEFAULT);
  stream.level = 1;
  stream.level_buf = deflater_->level_buffer.data();
  stream.level_buf_size = static_cast<std::uint32_t>(deflater_->level_buffer.size());
  stream.gzip_flag = IGZIP_DEFLATE;
  // NO_FLUSH leaves block boundaries to the compressor. Output only has to be complete at
  // end_member.
  stream.flush = NO_FLUSH;
  return Status::ok();
}

// Each round gives isal_deflate a fresh 64 KiB tail in out_, then shrinks out_ to what was
// produced. Compressed bytes gather in out_ across calls and are sent once 64 KiB have built up,
// or when the stream ends, so the sink sees few large writes. Without finish, the loop returns
// once all input is consumed and output space is left over. With finish, it returns only at
// ZSTATE_END.
Status ZipStreamWriter::deflate_pending(bool finish) {
  isal_zstream& stream = deflater_->stream;
  Member& member = members_.back();
  stream.end_of_stream = finish ? 1 : 0;
  while (true) {
    const std::size_t start = out_.size();
    out_.resize(start + kOutPiece);
    stream.next_out = reinterpret_cast<std::uint8_t*>(out_.data() + start);
    stream.avail_out = static_cast<std::uint32_t>(kOutPiece);
    const int result = isal_deflate(&stream);
    out_.resize(start + (kOutPiece - stream.avail_out));
    if (result != COMP_OK) return deflate_failure("stream error");
    const bool ended = stream.internal_state.state == ZSTATE_END;
    if (out_.size() >= kOutPiece || (finish && ended)) {
      // compressed counts bytes as they are sent. Bytes still held in out_ are counted when they
      // are sent later.
      member.compressed += out_.size();
      Status status = emit(out_);
      out_.clear();
      if (!status) return status;
    }
    if (finish ? ended : (stream.avail_in == 0 && stream.avail_out != 0)) return Status::ok();
  }
}

Status ZipStreamWriter::begin_joined(std::string_view name) {
  if (Status status = open_deflated_member(name); !status) return status;
  // No compressor is set up, because the bytes arrive already deflated.
  member_joined_ = true;
  return Status::ok();
}

Status ZipStreamWriter::write_joined(const DeflatedPiece& piece) {
  if (Status status = write_joined_bytes(piece.bytes()); !status) return status;
  add_joined_content(piece.crc, piece.size);
  return Status::ok();
}

Status ZipStreamWriter::write_joined_bytes(std::string_view deflated) {
  if (!member_open_ || !member_joined_) return Status::failure("no joined zip member open");
  // Only the compressed length grows here. The content's CRC and size come separately through
  // add_joined_content, so callers must pass both for every piece.
  members_.back().compressed += deflated.size();
  return emit(deflated);
}

void ZipStreamWriter::add_joined_content(std::uint32_t crc, std::uint64_t size) {
  Member& member = members_.back();
  // member.crc starts at 0 and is folded with each piece's CRC through crc32_of_joined, while size
  // sums the inflated lengths.
  member.crc = crc32_of_joined(member.crc, crc, size);
  member.size += size;
}

Status ZipStreamWriter::write(std::string_view bytes) {
  if (!member_open_ || member_joined_) return Status::failure("no zip member open");
  Member& member = members_.back();
  // The CRC and size are taken over the uncompressed input, which is what the descriptor and
  // directory record.
  member.crc = crc_of(member.crc, bytes);
  member.size += bytes.size();
  isal_zstream& stream = deflater_->stream;
  while (!bytes.empty()) {
    // avail_in is 32 bits wide, so input is handed over in pieces of at most 1 GiB. Each
    // deflate_pending(false) consumes its piece fully before the next one is set.
    const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30));
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
    stream.avail_in = piece;
    if (Status status = deflate_pending(false); !status) return status;
    bytes.remove_prefix(piece);
  }
  return Status::ok();
}

Status ZipStreamWriter::end_member() {
  if (!member_open_) return Status::failure("no zip member open");
  if (member_joined_) {
    // The pieces end with sync flushes; an empty final block closes the stream.
    constexpr char kEmptyFinalBlock[] = {0x03, 0x00};
    members_.back().compressed += sizeof kEmptyFinalBlock;
    if (Status status = emit(std::string_view(kEmptyFinalBlock, sizeof kEmptyFinalBlock)); !status) return status;
  } else {
    isal_zstream& stream = deflater_->stream;
    // With no input and finish set, the compressor flushes what it holds and writes the final
    // block.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    if (Status status = deflate_pending(true); !status) return status;
  }
  member_open_ = false;
  member_joined_ = false;
  const Member& member = members_.back();
  std::string descriptor;
  put32(descriptor, kDataDescriptor);
  put32(descriptor, member.crc);
  // 64-bit sizes are used when either value reaches kMax32, the same test finish applies when it
  // adds the zip64 extra field.
  if (member.compressed >= kMax32 || member.size >= kMax32) {
    put64(descriptor, member.compressed);
    put64(descriptor, member.size);
  } else {
    put32(descriptor, static_cast<std::uint32_t>(member.compressed));
    put32(descriptor, static_cast<std::uint32_t>(member.size));
  }
  return emit(descriptor);
}

Status ZipStreamWriter::finish() {
  // finish closes a member left open, so a caller may skip the last end_member.
  if (member_open_) {
    if (Status status = end_member(); !status) return status;
  }
  const std::uint64_t directory_offset = written_;
  std::string directory;
  for (const Member& member : members_) {
    // The zip64 extra field (id 0x0001) holds only the values whose 32-bit field was clamped, in
    // the order size, compressed, offset. For example, a 5 GiB member compressed to 1 GiB at
    // offset 0 gets only its size: a 4-byte field header plus 8 bytes.
    std::string extra;
    if (member.size >= kMax32) put64(extra, member.size);
    if (member.compressed >= kMax32) put64(extra, member.compressed);
    if (member.offset >= kMax32) put64(extra, member.offset);
    if (!extra.empty()) {
      std::string field;
      put16(field, 0x0001);
      put16(field, static_cast<std::uint16_t>(extra.size()));
      extra = field + extra;
    }
    // Entries carrying zip64 fields declare version 45, and the others declare 20.
    const std::uint16_t version = extra.empty() ? 20 : 45;
    put32(directory, kCentralHeader);
    put16(directory, static_cast<std::uint16_t>((3u << 8) | version));  // made on Unix
    put16(directory, version);
    put16(directory, member.flags);
    put16(directory, member.method);
    put16(directory, dos_time_);
    put16(directory, dos_date_);
    put32(directory, member.crc);
    put32(directory, clamp32(member.compressed));
    put32(directory, clamp32(member.size));
    put16(directory, static_cast<std::uint16_t>(member.name.size()));
    put16(directory, static_cast<std::uint16_t>(extra.size()));
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0100644u << 16);  // a regular file, rw-r--r--
    put32(directory, clamp32(member.offset));
    directory += member.name;
    directory += extra;
  }
  const std::uint64_t directory_size = directory.size();
  const std::uint64_t count = members_.size();
  // The zip64 end record and its locator are added when the directory offset or the member count
  // does not fit the classic fields. record_offset is where that record starts, right after the
  // directory entries.
  if (directory_offset >= kMax32 || count >= 0xFFFF) {
    const std::uint64_t record_offset = directory_offset + directory_size;
    put32(directory, kZip64EndOfCentralDirectory);
    put64(directory, 44);
    put16(directory, 45);
    put16(directory, 45);
    put32(directory, 0);
    put32(directory, 0);
    put64(directory, count);
    put64(directory, count);
    put64(directory, directory_size);
    put64(directory, directory_offset);
    put32(directory, kZip64Locator);
    put32(directory, 0);
    put64(directory, record_offset);
    put32(directory, 1);
  }
  put32(directory, kEndOfCentralDirectory);
  put16(directory, 0);
  put16(directory, 0);
  // Counts in the classic end record are capped at 0xFFFF.
  put16(directory, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put16(directory, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put32(directory, clamp32(directory_size));
  put32(directory, clamp32(directory_offset));
  put16(directory, 0);
  // The directory and the end records go out in one emit.
  return emit(directory);
}

}  // namespace qv
