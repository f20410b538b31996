#include "formats/arrow_ipc_file.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace qv {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;
using flatbuffers::voffset_t;

const char* kTextTooLarge = "Feather export failed: a text column holds more than 2 GiB";

constexpr char kMagic[] = "ARROW1";
constexpr std::uint32_t kContinuation = 0xFFFFFFFF;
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
  std::int64_t offset;
  std::int32_t meta_data_length;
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

std::size_t padded(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

template <typename T>
void append_raw(std::string& out, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

std::uint8_t type_tag(ArrowType type) {
  switch (type) {
    case ArrowType::Null: return kTypeNull;
    case ArrowType::Boolean: return kTypeBool;
    case ArrowType::Int64: return kTypeInt;
    case ArrowType::Float64: return kTypeFloatingPoint;
    case ArrowType::Utf8: return kTypeUtf8;
  }
  return kTypeUtf8;
}

// The type table of a field (Int and FloatingPoint carry their width).
Offset<void> build_type(FlatBufferBuilder& fbb, ArrowType type) {
  const auto start = fbb.StartTable();
  if (type == ArrowType::Int64) {
    fbb.AddElement<std::int32_t>(slot(0), 64, 0);
    fbb.AddElement<std::uint8_t>(slot(1), 1, 0);
  } else if (type == ArrowType::Float64) {
    fbb.AddElement<std::int16_t>(slot(0), kPrecisionDouble, 0);
  }
  return Offset<void>(fbb.EndTable(start));
}

// Schema table: little-endian (the default), one nullable field per column.
Offset<void> build_schema(FlatBufferBuilder& fbb, const ArrowTable& table) {
  std::vector<Offset<void>> fields;
  for (const ArrowColumn& column : table.columns) {
    const auto name = fbb.CreateString(column.name);
    const auto type = build_type(fbb, column.type);
    const auto children = fbb.CreateVector(std::vector<Offset<void>>{});
    const auto start = fbb.StartTable();
    fbb.AddOffset(slot(0), name);
    fbb.AddElement<std::uint8_t>(slot(1), 1, 0);
    fbb.AddElement<std::uint8_t>(slot(2), type_tag(column.type), 0);
    fbb.AddOffset(slot(3), type);
    fbb.AddOffset(slot(5), children);
    fields.push_back(Offset<void>(fbb.EndTable(start)));
  }
  const auto field_vector = fbb.CreateVector(fields);
  const auto start = fbb.StartTable();
  fbb.AddOffset(slot(1), field_vector);
  return Offset<void>(fbb.EndTable(start));
}

// Message table around a header; the builder is finished with it as root.
void finish_message(FlatBufferBuilder& fbb, std::uint8_t header_type, Offset<void> header, std::int64_t body_length) {
  const auto start = fbb.StartTable();
  fbb.AddElement<std::int64_t>(slot(3), body_length, 0);
  fbb.AddOffset(slot(2), header);
  fbb.AddElement<std::int16_t>(slot(0), kMetadataV5, 0);
  fbb.AddElement<std::uint8_t>(slot(1), header_type, 0);
  fbb.Finish(Offset<void>(fbb.EndTable(start)));
}

// One encapsulated message: continuation marker, metadata length, the
// metadata padded to 8 bytes, then the body. Returns its block.
IpcBlock append_message(std::string& out, std::size_t file_start, const FlatBufferBuilder& fbb,
                        const std::string& body) {
  IpcBlock block{};
  block.offset = static_cast<std::int64_t>(out.size() - file_start);
  const std::size_t metadata_size = padded(8 + fbb.GetSize()) - 8;
  append_u32(out, kContinuation);
  append_u32(out, static_cast<std::uint32_t>(metadata_size));
  out.append(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
  out.append(metadata_size - fbb.GetSize(), '\0');
  block.meta_data_length = static_cast<std::int32_t>(8 + metadata_size);
  block.body_length = static_cast<std::int64_t>(body.size());
  out += body;
  return block;
}

// The body of the record batch with its buffer list and field nodes.
class BatchBody {
 public:
  void add_buffer(const std::string& bytes) {
    buffers_.push_back(IpcBuffer{static_cast<std::int64_t>(body_.size()), static_cast<std::int64_t>(bytes.size())});
    body_ += bytes;
    body_.append(padded(bytes.size()) - bytes.size(), '\0');
  }
  void add_node(std::uint64_t length, std::uint64_t null_count) {
    nodes_.push_back(IpcFieldNode{static_cast<std::int64_t>(length), static_cast<std::int64_t>(null_count)});
  }
  const std::string& body() const { return body_; }
  const std::vector<IpcBuffer>& buffers() const { return buffers_; }
  const std::vector<IpcFieldNode>& nodes() const { return nodes_; }

 private:
  std::string body_;
  std::vector<IpcBuffer> buffers_;
  std::vector<IpcFieldNode> nodes_;
};

// Bit i of the result is set where `flag(i)` holds (least significant first).
template <typename Flag>
std::string bitmap(std::uint64_t count, Flag flag) {
  std::string bits((count + 7) / 8, '\0');
  for (std::uint64_t i = 0; i < count; ++i) {
    if (flag(i)) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
  }
  return bits;
}

// A column's node and buffers: validity (empty when nothing is null), then
// offsets and data for Utf8, or the values; a Null column has no buffers.
Status add_column(BatchBody& body, const ArrowColumn& column, std::uint64_t rows) {
  const std::uint64_t nulls = column.null_count(rows);
  body.add_node(rows, nulls);
  if (column.type == ArrowType::Null) return Status::ok();
  body.add_buffer(nulls == 0 ? std::string() : bitmap(rows, [&](std::uint64_t i) { return column.is_valid(i); }));
  std::string values;
  switch (column.type) {
    case ArrowType::Utf8: {
      std::string offsets;
      std::uint64_t offset = 0;
      append_raw(offsets, static_cast<std::int32_t>(0));
      for (std::uint64_t i = 0; i < rows; ++i) {
        if (column.is_valid(i)) offset += column.texts[i].size();
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          return Status::failure(kTextTooLarge);
        }
        append_raw(offsets, static_cast<std::int32_t>(offset));
      }
      values.reserve(offset);
      for (std::uint64_t i = 0; i < rows; ++i) {
        if (column.is_valid(i)) values += column.texts[i];
      }
      body.add_buffer(offsets);
      break;
    }
    case ArrowType::Int64:
      for (std::uint64_t i = 0; i < rows; ++i) append_raw(values, column.is_valid(i) ? column.integers[i] : 0);
      break;
    case ArrowType::Float64:
      for (std::uint64_t i = 0; i < rows; ++i) append_raw(values, column.is_valid(i) ? column.floats[i] : 0.0);
      break;
    case ArrowType::Boolean:
      values = bitmap(rows, [&](std::uint64_t i) { return column.is_valid(i) && column.booleans[i] != 0; });
      break;
    case ArrowType::Null: break;
  }
  body.add_buffer(values);
  return Status::ok();
}

}  // namespace

Status append_arrow_ipc_file(std::string& out, const ArrowTable& table) {
  BatchBody body;
  for (const ArrowColumn& column : table.columns) {
    if (Status added = add_column(body, column, table.row_count); !added) return added;
  }

  const std::size_t file_start = out.size();
  out.append(kMagic, 6);
  out.append(2, '\0');

  FlatBufferBuilder schema_message;
  finish_message(schema_message, kHeaderSchema, build_schema(schema_message, table), 0);
  append_message(out, file_start, schema_message, std::string());

  FlatBufferBuilder batch_message;
  const auto nodes = batch_message.CreateVectorOfStructs(body.nodes().data(), body.nodes().size());
  const auto buffers = batch_message.CreateVectorOfStructs(body.buffers().data(), body.buffers().size());
  const auto batch_start = batch_message.StartTable();
  batch_message.AddElement<std::int64_t>(slot(0), static_cast<std::int64_t>(table.row_count), 0);
  batch_message.AddOffset(slot(1), nodes);
  batch_message.AddOffset(slot(2), buffers);
  const Offset<void> batch(batch_message.EndTable(batch_start));
  finish_message(batch_message, kHeaderRecordBatch, batch, static_cast<std::int64_t>(body.body().size()));
  const IpcBlock batch_block = append_message(out, file_start, batch_message, body.body());

  // End of the stream: a continuation marker and a zero length.
  append_u32(out, kContinuation);
  append_u32(out, 0);

  FlatBufferBuilder footer;
  const auto footer_schema = build_schema(footer, table);
  const auto dictionaries = footer.CreateVectorOfStructs<IpcBlock>(nullptr, 0);
  const auto batches = footer.CreateVectorOfStructs(&batch_block, 1);
  const auto footer_start = footer.StartTable();
  footer.AddOffset(slot(1), footer_schema);
  footer.AddOffset(slot(2), dictionaries);
  footer.AddOffset(slot(3), batches);
  footer.AddElement<std::int16_t>(slot(0), kMetadataV5, 0);
  footer.Finish(Offset<void>(footer.EndTable(footer_start)));
  out.append(reinterpret_cast<const char*>(footer.GetBufferPointer()), footer.GetSize());
  append_u32(out, static_cast<std::uint32_t>(footer.GetSize()));
  out.append(kMagic, 6);
  return Status::ok();
}

}  // namespace qv
