/*
 * Writes a table as one Arrow IPC file: an 8-byte magic head, the schema message, a single record
 * batch message whose metadata lists every column's node and buffers, the body, an end-of-stream
 * marker and a footer that points back at the batch. write_arrow_ipc_file first walks the fields
 * to plan each buffer's length and body offset, so the batch metadata can be written before any
 * body byte exists. The body is then produced in stretches of rows by lay_out_stretch, which reads
 * from the ColumnarTable, and the stretches are handed to the sink in buffer order. The flatbuffer
 * helpers build the schema, type and message tables, and message_metadata frames a finished
 * builder with its marker, length and padding.
 */
#include "formats/arrow_ipc_file.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "core/ordered_pieces.h"

namespace qv {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;
using flatbuffers::voffset_t;

const char* kTextTooLarge = "Feather export failed: a text column holds more than 2 GiB";

constexpr char kMagic[] = "ARROW1";
// Written before each message's length, and once more before the zero length that ends the stream.
constexpr std::uint32_t kContinuation = 0xFFFFFFFF;
// Every buffer of the body and every message's framed metadata is padded to a multiple of this.
constexpr std::size_t kAlignment = 8;

// Field slot of a flatbuffer table: 4 + 2 * field index.
constexpr voffset_t slot(int index) { return static_cast<voffset_t>(4 + 2 * index); }

// Values of the format's enumerations and unions that this encoder writes.
constexpr std::int16_t kMetadataV5 = 4;
constexpr std::uint8_t kHeaderSchema = 1;
constexpr std::uint8_t kHeaderRecordBatch = 3;
constexpr std::uint8_t kTypeNull = 1;
constexpr std::uint8_t kTypeInt = 2;
constexpr std::uint8_t kTypeFloatingPoint = 3;
constexpr std::uint8_t kTypeUtf8 = 5;
constexpr std::uint8_t kTypeBool = 6;
constexpr std::int16_t kPrecisionDouble = 2;

// The format's structs, laid out as it stores them.
struct alignas(8) IpcBlock {
  // Where the message starts, counted from the first byte of the file, which is the magic.
  std::int64_t offset;
  // Length of the framed metadata, including its 8-byte marker and length prefix.
  std::int32_t meta_data_length;
  // Keeps body_length at byte 16, so that the struct is the 24 bytes the static_assert checks.
  std::int32_t padding;
  std::int64_t body_length;
};
struct alignas(8) IpcFieldNode {
  std::int64_t length;
  std::int64_t null_count;
};
struct alignas(8) IpcBuffer {
  std::int64_t offset;
  std::int64_t length;
};
static_assert(sizeof(IpcBlock) == 24 && sizeof(IpcFieldNode) == 16 && sizeof(IpcBuffer) == 16);

// Rounds up to the next multiple of 8: 13 gives 16, 16 stays 16, 0 stays 0.
std::size_t padded(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// Writes the value least significant byte first, whatever the host's byte order.
void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

template <typename T>
void append_raw(std::string& out, const T& value) {
  // Copies the value's bytes in host order; the structs and offsets it writes rely on a
  // little-endian host to match the declared format.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Maps a column type to the format's union tag for the field's type table.
std::uint8_t type_tag(ArrowType type) {
  switch (type) {
    case ArrowType::Null: return kTypeNull;
    case ArrowType::Boolean: return kTypeBool;
    case ArrowType::Int64: return kTypeInt;
    case ArrowType::Float64: return kTypeFloatingPoint;
    case ArrowType::Utf8: return kTypeUtf8;
  }
  // Reached only for a value outside the five enumerators.
  return kTypeUtf8;
}

// The type table of a field (Int and FloatingPoint carry their width).
Offset<void> build_type(FlatBufferBuilder& fbb, ArrowType type) {
  // Null, Boolean and Utf8 columns get an empty table; only the numeric types carry fields.
  const auto start = fbb.StartTable();
  if (type == ArrowType::Int64) {
    // Bit width 64 in slot 0 and the signed flag 1 in slot 1.
    fbb.AddElement<std::int32_t>(slot(0), 64, 0);
    fbb.AddElement<std::uint8_t>(slot(1), 1, 0);
  } else if (type == ArrowType::Float64) {
    // Precision is slot 0 of the FloatingPoint table.
    fbb.AddElement<std::int16_t>(slot(0), kPrecisionDouble, 0);
  }
  return Offset<void>(fbb.EndTable(start));
}

// Schema table: little-endian (the default), one nullable field per column.
Offset<void> build_schema(FlatBufferBuilder& fbb, const std::vector<ColumnarField>& columns) {
  std::vector<Offset<void>> fields;
  for (const ColumnarField& column : columns) {
    // Name, type table and children vector are all created before StartTable, because a flatbuffer
    // builder may not create other objects while a table is open.
    const auto name = fbb.CreateString(column.name);
    const auto type = build_type(fbb, column.type);
    const auto children = fbb.CreateVector(std::vector<Offset<void>>{});
    const auto start = fbb.StartTable();
    fbb.AddOffset(slot(0), name);
    // Nullable flag set on every field; slot 4 is left absent.
    fbb.AddElement<std::uint8_t>(slot(1), 1, 0);
    fbb.AddElement<std::uint8_t>(slot(2), type_tag(column.type), 0);
    fbb.AddOffset(slot(3), type);
    fbb.AddOffset(slot(5), children);
    fields.push_back(Offset<void>(fbb.EndTable(start)));
  }
  // The field offsets keep the column order, which is the order of the node and buffer lists in
  // the batch.
  const auto field_vector = fbb.CreateVector(fields);
  const auto start = fbb.StartTable();
  // Slot 0 is not set, so the endianness stays at the format's default.
  fbb.AddOffset(slot(1), field_vector);
  return Offset<void>(fbb.EndTable(start));
}

// Message table around a header; the builder is finished with it as root.
void finish_message(FlatBufferBuilder& fbb, std::uint8_t header_type, Offset<void> header, std::int64_t body_length) {
  // Slots: version 0, header type 1, header 2, body length 3; the order of the Add calls only
  // decides where fields sit in the table, readers find them by slot.
  const auto start = fbb.StartTable();
  fbb.AddElement<std::int64_t>(slot(3), body_length, 0);
  fbb.AddOffset(slot(2), header);
  fbb.AddElement<std::int16_t>(slot(0), kMetadataV5, 0);
  fbb.AddElement<std::uint8_t>(slot(1), header_type, 0);
  fbb.Finish(Offset<void>(fbb.EndTable(start)));
}

// The metadata of one encapsulated message: continuation marker, metadata
// length, the metadata padded to 8 bytes (its body follows it).
std::string message_metadata(const FlatBufferBuilder& fbb) {
  std::string out;
  // Pads so that prefix plus metadata end on an 8-byte bound: a 100-byte flatbuffer gives
  // padded(108) − 8 = 104, so 4 zero bytes follow it and the framed message is 112 bytes.
  const std::size_t metadata_size = padded(8 + fbb.GetSize()) - 8;
  append_u32(out, kContinuation);
  append_u32(out, static_cast<std::uint32_t>(metadata_size));
  out.append(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
  // The zero bytes that make up the difference between the declared length and the flatbuffer's
  // size.
  out.append(metadata_size - fbb.GetSize(), '\0');
  return out;
}

// One buffer of the record batch body.
enum class BodyPart { Validity, TextOffsets, TextBytes, Values };

// Body buffers are laid out in stretches of this many rows (a multiple of 8,
// so that the bits of consecutive stretches join at byte bounds).
constexpr std::uint64_t kStretchRows = std::uint64_t{1} << 16;

// One stretch of one buffer to lay out: which, and once laid out its bytes
// (with the buffer's padding when it is the buffer's last).
struct BodyStretch {
  // Index into the table's fields, as read() takes it.
  std::size_t column = 0;
  BodyPart part = BodyPart::Values;
  // Row range [begin, end) of this stretch within the buffer's column.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  // True only for the stretch starting at row 0; it alone writes the leading zero offset of a text
  // column.
  bool first = false;
  std::uint64_t padding = 0;  // zero bytes after it
  std::string bytes;
  // Kept with the stretch so that its vectors are reused between reads instead of being allocated
  // again.
  ColumnSlice slice;
  Status status;

  void clear() {
    bytes.clear();
    status = Status::ok();
  }
};

// Packs one flag per byte into bits, lowest bit first; flags 1,0,1 give the single byte 5, and the
// high bits of a last partial byte stay zero.
void append_bits(std::string& out, const std::uint8_t* flags, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 8) {
    std::uint8_t byte = 0;
    const std::size_t n = std::min<std::size_t>(8, count - i);
    for (std::size_t k = 0; k < n; ++k) byte = static_cast<std::uint8_t>(byte | ((flags[i + k] & 1u) << k));
    out.push_back(static_cast<char>(byte));
  }
}

// Reads its row range of one column part from the table into the stretch's slice and turns it into
// the buffer's bytes, then adds the padding; the returned status is stored in the stretch and
// checked when it is written.
Status lay_out_stretch(const ColumnarTable& table, BodyStretch& stretch) {
  ColumnSlice& slice = stretch.slice;
  std::string& out = stretch.bytes;
  switch (stretch.part) {
    case BodyPart::Validity:
      if (Status read = table.read(stretch.column, stretch.begin, stretch.end, ColumnSlice::kValidity, slice); !read) {
        return read;
      }
      append_bits(out, slice.valid.data(), slice.valid.size());
      break;
    case BodyPart::TextOffsets:
      if (Status read = table.read(stretch.column, stretch.begin, stretch.end, ColumnSlice::kTextEnds, slice); !read) {
        return read;
      }
      // The buffer starts with the offset 0 of the first row.
      if (stretch.first) append_raw(out, static_cast<std::int32_t>(0));
      out.reserve(out.size() + slice.ends.size() * 4);
      // The ends read() gives are offsets from the start of the column's text, not from the
      // stretch, so the stretches' offsets join without any rebasing; the check in
      // write_arrow_ipc_file keeps them within int32.
      for (std::uint64_t end : slice.ends) append_raw(out, static_cast<std::int32_t>(end));
      break;
    case BodyPart::TextBytes:
      if (Status read = table.read(stretch.column, stretch.begin, stretch.end, ColumnSlice::kTextBytes, slice); !read) {
        return read;
      }
      // The text bytes go into the buffer as they are, without a copy.
      out.swap(slice.text);
      break;
    case BodyPart::Values:
      if (Status read = table.read(stretch.column, stretch.begin, stretch.end, ColumnSlice::kValues, slice); !read) {
        return read;
      }
      if (table.fields()[stretch.column].type == ArrowType::Boolean) {
        // Boolean values come back one byte per row and are packed here; 65536-row stretches give
        // whole bytes, so packed stretches join exactly.
        append_bits(out, reinterpret_cast<const std::uint8_t*>(slice.values.data()), slice.values.size());
      } else {
        // Int64 and Float64 values are already 8 little-endian bytes per row, as the buffer stores
        // them.
        out.swap(slice.values);
      }
      break;
  }
  // Nonzero only for the buffer's last stretch, so the buffer ends on an 8-byte bound.
  out.append(static_cast<std::size_t>(stretch.padding), '\0');
  return Status::ok();
}

}  // namespace

std::string arrow_schema_message(const std::vector<ColumnarField>& fields) {
  FlatBufferBuilder schema_message;
  // A schema message has no body, hence the body length 0.
  finish_message(schema_message, kHeaderSchema, build_schema(schema_message, fields), 0);
  return message_metadata(schema_message);
}

Status write_arrow_ipc_file(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers) {
  const std::vector<ColumnarField>& fields = table.fields();
  const std::uint64_t rows = table.row_count();
  // The body's layout: per column its node, then validity (empty when
  // nothing is null), then offsets and text bytes, or the values; a Null
  // column has no buffers.
  struct Buffer {
    std::size_t column;
    BodyPart part;
    std::uint64_t length;
  };
  std::vector<IpcFieldNode> nodes;
  std::vector<IpcBuffer> buffer_list;
  std::vector<Buffer> buffers;
  // Running length of the body; every buffer starts at a multiple of 8 inside it.
  std::uint64_t body_length = 0;
  auto add = [&](std::size_t column, BodyPart part, std::uint64_t length) {
    // The buffer's offset is where the body stands before it; its recorded length is unpadded, the
    // body grows by the padded length, so lengths 13 then 4 give offsets 0 and 16 and a body of
    // 24.
    buffer_list.push_back(IpcBuffer{static_cast<std::int64_t>(body_length), static_cast<std::int64_t>(length)});
    body_length += padded(length);
    buffers.push_back(Buffer{column, part, length});
  };
  // One bit per row rounded up to whole bytes: 10 rows give 2.
  const std::uint64_t bit_bytes = (rows + 7) / 8;
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const std::uint64_t nulls = table.null_count(c);
    // Every column, Null included, gets a node with its row and null counts.
    nodes.push_back(IpcFieldNode{static_cast<std::int64_t>(rows), static_cast<std::int64_t>(nulls)});
    const ArrowType type = fields[c].type;
    if (type == ArrowType::Null) continue;
    // A column without nulls still lists a validity buffer, of length 0, and the writing loop
    // skips it.
    add(c, BodyPart::Validity, nulls == 0 ? 0 : bit_bytes);
    if (type == ArrowType::Utf8) {
      // Checked while planning, so a too-large text column fails before any byte reaches the sink.
      if (table.text_bytes(c) > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return Status::failure(kTextTooLarge);
      }
      // One int32 offset per row plus the leading 0: 10 rows give 44 bytes.
      add(c, BodyPart::TextOffsets, (rows + 1) * 4);
      add(c, BodyPart::TextBytes, table.text_bytes(c));
    } else {
      // Booleans take a bit per row, Int64 and Float64 8 bytes per row.
      add(c, BodyPart::Values, type == ArrowType::Boolean ? bit_bytes : rows * 8);
    }
  }

  CountingSink out(sink);
  // Six bytes of magic and two zeros make an 8-byte head, so the schema message, and everything
  // after it, starts on an 8-byte bound.
  std::string head(kMagic, 6);
  head.append(2, '\0');
  head += arrow_schema_message(fields);

  FlatBufferBuilder batch_message;
  // Both struct vectors exist before StartTable, as the builder requires.
  const auto node_vector = batch_message.CreateVectorOfStructs(nodes.data(), nodes.size());
  const auto buffer_vector = batch_message.CreateVectorOfStructs(buffer_list.data(), buffer_list.size());
  const auto batch_start = batch_message.StartTable();
  batch_message.AddElement<std::int64_t>(slot(0), static_cast<std::int64_t>(rows), 0);
  batch_message.AddOffset(slot(1), node_vector);
  batch_message.AddOffset(slot(2), buffer_vector);
  const Offset<void> batch(batch_message.EndTable(batch_start));
  finish_message(batch_message, kHeaderRecordBatch, batch, static_cast<std::int64_t>(body_length));
  IpcBlock batch_block{};
  // The batch message begins right after the magic and the schema message, which is head's size
  // before the batch metadata joins it.
  batch_block.offset = static_cast<std::int64_t>(head.size());
  const std::string batch_metadata = message_metadata(batch_message);
  // Counts the marker and length prefix as well as the padded flatbuffer.
  batch_block.meta_data_length = static_cast<std::int32_t>(batch_metadata.size());
  batch_block.body_length = static_cast<std::int64_t>(body_length);
  head += batch_metadata;
  // Head and batch metadata go out in one write, before any body stretch.
  if (Status written = out.write(head); !written) return written;

  // Each buffer in stretches of rows, laid out on the workers and written in order.
  OrderedPieces<BodyStretch> stretches(
      workers > 1 ? workers : 0, [&table](BodyStretch& stretch) { stretch.status = lay_out_stretch(table, stretch); },
      [&out](BodyStretch& stretch) {
        // A failed layout stops the writing with its status; otherwise the bytes go to the sink.
        if (!stretch.status) return stretch.status;
        return out.write(stretch.bytes);
      });
  for (const Buffer& buffer : buffers) {
    // Empty validity buffers and empty text bytes have nothing to write; their padded length is 0
    // too.
    if (buffer.length == 0) continue;
    std::uint64_t begin = 0;
    // A do-while so that a table of 0 rows still writes one stretch for each text offsets buffer:
    // begin = end = 0, first is true, so the single 0 offset is written and padded(4) − 4 = 4 zero
    // bytes follow.
    do {
      const std::uint64_t end = std::min(rows, begin + kStretchRows);
      BodyStretch& stretch = stretches.filling();
      stretch.column = buffer.column;
      stretch.part = buffer.part;
      stretch.begin = begin;
      stretch.end = end;
      stretch.first = begin == 0;
      // Example with 150000 rows: stretches [0, 65536), [65536, 131072), [131072, 150000); only
      // the last pads, and for offsets of length 600004 it adds 4 bytes.
      stretch.padding = end == rows ? padded(buffer.length) - buffer.length : 0;
      if (Status submitted = stretches.submit(); !submitted) return submitted;
      begin = end;
    } while (begin < rows);
  }
  // Waits for the stretches still in hand and returns the first failure among them.
  if (Status finished = stretches.finish(); !finished) return finished;

  // End of the stream: a continuation marker and a zero length.
  std::string tail;
  // The zero length after the marker tells a stream reader that no message follows.
  append_u32(tail, kContinuation);
  append_u32(tail, 0);

  FlatBufferBuilder footer;
  // The footer carries its own copy of the schema, built into the footer's builder.
  const auto footer_schema = build_schema(footer, fields);
  // No dictionary blocks and exactly one record batch block.
  const auto dictionaries = footer.CreateVectorOfStructs<IpcBlock>(nullptr, 0);
  const auto batches = footer.CreateVectorOfStructs(&batch_block, 1);
  const auto footer_start = footer.StartTable();
  footer.AddOffset(slot(1), footer_schema);
  footer.AddOffset(slot(2), dictionaries);
  footer.AddOffset(slot(3), batches);
  // Footer slots: version 0, schema 1, dictionaries 2, record batches 3.
  footer.AddElement<std::int16_t>(slot(0), kMetadataV5, 0);
  footer.Finish(Offset<void>(footer.EndTable(footer_start)));
  tail.append(reinterpret_cast<const char*>(footer.GetBufferPointer()), footer.GetSize());
  // The footer's size and the magic close the file, so a reader can find the footer from the end.
  append_u32(tail, static_cast<std::uint32_t>(footer.GetSize()));
  tail.append(kMagic, 6);
  return out.write(tail);
}

Status append_arrow_ipc_file(std::string& out, const ArrowTable& table) {
  // The table is copied into an in-memory ColumnarTable first, the form write_arrow_ipc_file
  // reads.
  auto columnar = columnar_table_of(table);
  if (!columnar) return columnar.status();
  // Remembered so that a failure can cut `out` back to what it held on entry.
  const std::size_t file_start = out.size();
  Status written = write_arrow_ipc_file(columnar.value(), [&out](std::string_view bytes) {
    out.append(bytes);
    return Status::ok();
  }, 1);
  // Drops any bytes appended before the failure.
  if (!written) out.resize(file_start);
  return written;
}

}  // namespace qv
