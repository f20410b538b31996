#include "formats/parquet_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "formats/arrow_ipc_file.h"
#include "formats/thrift_compact.h"

namespace qv {
namespace {

// Values of the file format's enumerations that this encoder writes.
enum PhysicalType : std::int32_t { kBoolean = 0, kInt32 = 1, kInt64 = 2, kDouble = 5, kByteArray = 6 };
constexpr std::int32_t kOptional = 1;
constexpr std::int32_t kConvertedUtf8 = 0;
constexpr std::int32_t kEncodingPlain = 0;
constexpr std::int32_t kEncodingRle = 3;
constexpr std::int32_t kCodecUncompressed = 0;
constexpr std::int32_t kDataPage = 0;
constexpr std::int16_t kLogicalTypeString = 1;
constexpr std::int16_t kLogicalTypeNull = 11;

// A data page is closed once its values reach this many bytes.
constexpr std::size_t kPageTargetBytes = 1 << 20;
constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

const char* kTooLarge = "Parquet export failed: a column page is larger than the format allows";

PhysicalType physical_type(ArrowType type) {
  switch (type) {
    case ArrowType::Boolean: return kBoolean;
    case ArrowType::Int64: return kInt64;
    case ArrowType::Float64: return kDouble;
    case ArrowType::Utf8: return kByteArray;
    case ArrowType::Null: return kInt32;
  }
  return kByteArray;
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Bits of a buffer from bit `first` on (a multiple of 8), one at a time.
class BitReader {
 public:
  BitReader(const SpoolBuffer& buffer, const TemporaryFile& file, std::uint64_t first)
      : bytes_(buffer, file, first / 8) {}
  Result<bool> next() {
    if (bit_ == 8) {
      auto byte = bytes_.take(1);
      if (!byte) return byte.status();
      byte_ = static_cast<std::uint8_t>(byte.value()[0]);
      bit_ = 0;
    }
    return ((byte_ >> bit_++) & 1) != 0;
  }

 private:
  SpoolReader bytes_;
  std::uint8_t byte_ = 0;
  int bit_ = 8;
};

// The values of one column from a given row on: whether each row has one,
// and its PLAIN bytes.
class ColumnCursor {
 public:
  ColumnCursor(const SpooledColumns& table, std::size_t column, std::uint64_t first_row)
      : type_(table.fields()[column].type), all_valid_(table.null_count(column) == 0) {
    const TemporaryFile& file = table.file();
    if (type_ == ArrowType::Null) return;
    if (!all_valid_) validity_.emplace(table.validity(column), file, first_row);
    switch (type_) {
      case ArrowType::Boolean: booleans_.emplace(table.values(column), file, first_row); break;
      case ArrowType::Int64:
      case ArrowType::Float64: fixed_.emplace(table.values(column), file, first_row * 8); break;
      case ArrowType::Utf8: {
        ends_.emplace(table.text_ends(column), file, first_row * 8);
        if (first_row > 0) {
          std::string end;
          if (Status read = table.text_ends(column).read(file, (first_row - 1) * 8, 8, end); !read) status = read;
          else std::memcpy(&last_end_, end.data(), 8);
        }
        data_.emplace(table.text_bytes(column), file, static_cast<std::uint64_t>(last_end_));
        break;
      }
      default: break;
    }
  }

  // Steps to the next row: whether it has a value; its PLAIN bytes (a
  // boolean as one byte, 0 or 1) go to `value`, and their count, for cutting
  // pages, to `size`.
  Result<bool> next(std::string& value, std::size_t& size) {
    value.clear();
    size = 0;
    if (type_ == ArrowType::Null) return false;
    bool valid = true;
    if (!all_valid_) {
      auto bit = validity_->next();
      if (!bit) return bit.status();
      valid = bit.value();
    }
    switch (type_) {
      case ArrowType::Boolean: {
        auto bit = booleans_->next();
        if (!bit) return bit.status();
        value.push_back(bit.value() ? 1 : 0);
        size = 1;
        break;
      }
      case ArrowType::Int64:
      case ArrowType::Float64: {
        auto bytes = fixed_->take(8);
        if (!bytes) return bytes.status();
        value.assign(bytes.value());
        size = 8;
        break;
      }
      case ArrowType::Utf8: {
        auto end_bytes = ends_->take(8);
        if (!end_bytes) return end_bytes.status();
        std::int64_t end = 0;
        std::memcpy(&end, end_bytes.value().data(), 8);
        const auto length = static_cast<std::size_t>(end - last_end_);
        last_end_ = end;
        auto text = data_->take(length);
        if (!text) return text.status();
        append_u32(value, static_cast<std::uint32_t>(length));
        value.append(text.value());
        size = 4 + length;
        break;
      }
      case ArrowType::Null: break;
    }
    if (!valid) size = 0;
    return valid;
  }

  Status status;

 private:
  ArrowType type_;
  bool all_valid_;
  std::optional<BitReader> validity_;
  std::optional<BitReader> booleans_;
  std::optional<SpoolReader> fixed_;
  std::optional<SpoolReader> ends_;
  std::optional<SpoolReader> data_;
  std::int64_t last_end_ = 0;
};

// Where one column chunk lies in the file.
struct ChunkPlacement {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Definition levels (bit width 1) as runs of equal levels in the RLE/bit-packed hybrid.
class LevelRuns {
 public:
  void add(bool level, std::uint64_t count = 1) {
    if (count_ > 0 && level != level_) close_run();
    level_ = level;
    count_ += count;
  }
  // The runs, preceded by their 4-byte length.
  void append_to(std::string& out) {
    if (count_ > 0) close_run();
    append_u32(out, static_cast<std::uint32_t>(runs_.size()));
    out += runs_;
    runs_.clear();
  }

 private:
  void close_run() {
    append_uleb128(runs_, count_ << 1);
    runs_.push_back(level_ ? 1 : 0);
    count_ = 0;
  }
  std::string runs_;
  bool level_ = false;
  std::uint64_t count_ = 0;
};

// Writes the column's pages for rows [begin, end) of the table; a page
// takes rows until its values reach kPageTargetBytes.
Status write_column_chunk(CountingSink& out, const SpooledColumns& table, std::size_t column, std::uint64_t begin,
                          std::uint64_t end, ChunkPlacement& placement) {
  placement.offset = out.written();
  const ArrowType type = table.fields()[column].type;
  const bool booleans = type == ArrowType::Boolean;
  ColumnCursor cursor(table, column, begin);
  if (!cursor.status) return cursor.status;
  std::string page, values, value, header_bytes;
  LevelRuns levels;
  std::uint64_t row = begin;
  do {
    const std::uint64_t page_begin = row;
    std::size_t bytes = 0;
    std::uint8_t bits = 0;
    int bit_count = 0;
    values.clear();
    if (type == ArrowType::Null) {
      // No values: one page, one run of nulls.
      levels.add(false, end - row);
      row = end;
    }
    while (row < end && (row == page_begin || bytes < kPageTargetBytes)) {
      std::size_t size = 0;
      auto valid = cursor.next(value, size);
      if (!valid) return valid.status();
      levels.add(valid.value());
      ++row;
      if (!valid.value()) continue;
      bytes += size;
      if (!booleans) {
        values += value;
        continue;
      }
      if (value[0] != 0) bits |= static_cast<std::uint8_t>(1u << bit_count);
      if (++bit_count == 8) {
        values.push_back(static_cast<char>(bits));
        bits = 0;
        bit_count = 0;
      }
    }
    if (bit_count > 0) values.push_back(static_cast<char>(bits));
    page.clear();
    levels.append_to(page);
    page += values;
    if (page.size() > kInt32Max || row - page_begin > kInt32Max) return Status::failure(kTooLarge);

    header_bytes.clear();
    ThriftCompactWriter header(header_bytes);
    header.field_i32(1, kDataPage);
    header.field_i32(2, static_cast<std::int32_t>(page.size()));
    header.field_i32(3, static_cast<std::int32_t>(page.size()));
    header.begin_struct_field(5);
    header.field_i32(1, static_cast<std::int32_t>(row - page_begin));
    header.field_i32(2, kEncodingPlain);
    header.field_i32(3, kEncodingRle);
    header.field_i32(4, kEncodingRle);
    header.end_struct();
    header.end_struct();
    if (Status written = out.write(header_bytes); !written) return written;
    if (Status written = out.write(page); !written) return written;
  } while (row < end);
  placement.size = out.written() - placement.offset;
  return Status::ok();
}

void write_schema(ThriftCompactWriter& meta, const std::vector<ColumnarField>& fields) {
  meta.begin_list_field(2, ThriftType::Struct, fields.size() + 1);
  meta.begin_struct_element();
  meta.field_binary(4, kParquetRootName);
  meta.field_i32(5, static_cast<std::int32_t>(fields.size()));
  meta.end_struct();
  for (const ColumnarField& column : fields) {
    meta.begin_struct_element();
    meta.field_i32(1, physical_type(column.type));
    meta.field_i32(3, kOptional);
    meta.field_binary(4, column.name);
    if (column.type == ArrowType::Utf8) {
      meta.field_i32(6, kConvertedUtf8);
      meta.begin_struct_field(10);
      meta.begin_struct_field(kLogicalTypeString);
      meta.end_struct();
      meta.end_struct();
    } else if (column.type == ArrowType::Null) {
      meta.begin_struct_field(10);
      meta.begin_struct_field(kLogicalTypeNull);
      meta.end_struct();
      meta.end_struct();
    }
    meta.end_struct();
  }
}

// One row group's metadata: its rows and the placement of its column chunks.
struct RowGroupPlacement {
  std::uint64_t rows = 0;
  std::vector<ChunkPlacement> chunks;
};

void write_row_groups(ThriftCompactWriter& meta, const std::vector<ColumnarField>& fields,
                      const std::vector<RowGroupPlacement>& groups) {
  meta.begin_list_field(4, ThriftType::Struct, groups.size());
  for (const RowGroupPlacement& group : groups) {
    std::uint64_t total_size = 0;
    for (const ChunkPlacement& chunk : group.chunks) total_size += chunk.size;
    meta.begin_struct_element();
    meta.begin_list_field(1, ThriftType::Struct, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const ColumnarField& column = fields[i];
      const ChunkPlacement& chunk = group.chunks[i];
      meta.begin_struct_element();
      meta.field_i64(2, static_cast<std::int64_t>(chunk.offset));
      meta.begin_struct_field(3);
      meta.field_i32(1, physical_type(column.type));
      meta.begin_list_field(2, ThriftType::I32, 2);
      meta.i32_element(kEncodingPlain);
      meta.i32_element(kEncodingRle);
      meta.begin_list_field(3, ThriftType::Binary, 1);
      meta.binary_element(column.name);
      meta.field_i32(4, kCodecUncompressed);
      meta.field_i64(5, static_cast<std::int64_t>(group.rows));
      meta.field_i64(6, static_cast<std::int64_t>(chunk.size));
      meta.field_i64(7, static_cast<std::int64_t>(chunk.size));
      meta.field_i64(9, static_cast<std::int64_t>(chunk.offset));
      meta.end_struct();
      meta.end_struct();
    }
    meta.field_i64(2, static_cast<std::int64_t>(total_size));
    meta.field_i64(3, static_cast<std::int64_t>(group.rows));
    meta.end_struct();
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return out;
}

}  // namespace

Status write_parquet_file(const SpooledColumns& table, const ColumnarSink& sink) {
  // Readers refuse a schema without a column besides its root, so a table
  // without columns (no rows, or rows without cells) is written with one
  // column of nulls.
  if (table.fields().empty()) {
    SpooledColumns one_column({{"col0", ArrowType::Null}}, nullptr, 0);
    if (Status finished = one_column.finish(table.row_count()); !finished) return finished;
    return write_parquet_file(one_column, sink);
  }
  const std::vector<ColumnarField>& fields = table.fields();
  CountingSink out(sink);
  if (Status magic = out.write("PAR1"); !magic) return magic;
  // A table without rows still has one row group, of no rows.
  std::vector<RowGroupPlacement> groups;
  std::uint64_t begin = 0;
  do {
    const std::uint64_t end = std::min(table.row_count(), begin + kParquetRowGroupRows);
    RowGroupPlacement group;
    group.rows = end - begin;
    group.chunks.resize(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (Status written = write_column_chunk(out, table, c, begin, end, group.chunks[c]); !written) return written;
    }
    groups.push_back(std::move(group));
    begin = end;
  } while (begin < table.row_count());

  std::string metadata;
  ThriftCompactWriter meta(metadata);
  meta.field_i32(1, 1);
  write_schema(meta, fields);
  meta.field_i64(3, static_cast<std::int64_t>(table.row_count()));
  write_row_groups(meta, fields, groups);
  // The Arrow schema, so that Arrow readers give back the types as written.
  meta.begin_list_field(5, ThriftType::Struct, 1);
  meta.begin_struct_element();
  meta.field_binary(1, kParquetArrowSchemaKey);
  meta.field_binary(2, base64(arrow_schema_message(fields)));
  meta.end_struct();
  meta.field_binary(6, kParquetCreatedBy);
  meta.end_struct();
  append_u32(metadata, static_cast<std::uint32_t>(metadata.size()));
  metadata += "PAR1";
  return out.write(metadata);
}

Status append_parquet_file(std::string& out, const ArrowTable& table) {
  auto spooled = spool_arrow_table(table);
  if (!spooled) return spooled.status();
  const std::size_t file_start = out.size();
  Status written = write_parquet_file(spooled.value(), [&out](std::string_view bytes) {
    out.append(bytes);
    return Status::ok();
  });
  if (!written) out.resize(file_start);
  return written;
}

}  // namespace qv
