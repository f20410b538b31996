#include "formats/parquet_file.h"

#include <cstdint>
#include <cstring>
#include <limits>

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

void append_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Definition levels (bit width 1) of rows [begin, end) in the RLE/bit-packed
// hybrid, as runs of equal levels, preceded by their 4-byte length.
void append_definition_levels(std::string& out, const ArrowColumn& column, std::uint64_t begin, std::uint64_t end) {
  std::string runs;
  std::uint64_t row = begin;
  while (row < end) {
    const bool level = column.is_valid(row);
    std::uint64_t run_end = row + 1;
    while (run_end < end && column.is_valid(run_end) == level) ++run_end;
    append_uleb128(runs, (run_end - row) << 1);
    runs.push_back(level ? 1 : 0);
    row = run_end;
  }
  append_u32(out, static_cast<std::uint32_t>(runs.size()));
  out += runs;
}

// PLAIN bytes of the present values of rows [begin, end).
void append_plain_values(std::string& out, const ArrowColumn& column, std::uint64_t begin, std::uint64_t end) {
  std::uint8_t bits = 0;
  int bit_count = 0;
  for (std::uint64_t row = begin; row < end; ++row) {
    if (!column.is_valid(row)) continue;
    switch (column.type) {
      case ArrowType::Utf8:
        append_u32(out, static_cast<std::uint32_t>(column.texts[row].size()));
        out += column.texts[row];
        break;
      case ArrowType::Int64: append_u64(out, static_cast<std::uint64_t>(column.integers[row])); break;
      case ArrowType::Float64: {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &column.floats[row], sizeof raw);
        append_u64(out, raw);
        break;
      }
      case ArrowType::Boolean:
        if (column.booleans[row] != 0) bits |= static_cast<std::uint8_t>(1u << bit_count);
        if (++bit_count == 8) {
          out.push_back(static_cast<char>(bits));
          bits = 0;
          bit_count = 0;
        }
        break;
      case ArrowType::Null: break;
    }
  }
  if (bit_count > 0) out.push_back(static_cast<char>(bits));
}

// Bytes that row `row` adds to a page's values, for cutting pages.
std::size_t value_size(const ArrowColumn& column, std::uint64_t row) {
  if (!column.is_valid(row)) return 0;
  switch (column.type) {
    case ArrowType::Utf8: return 4 + column.texts[row].size();
    case ArrowType::Int64:
    case ArrowType::Float64: return 8;
    case ArrowType::Boolean: return 1;
    case ArrowType::Null: return 0;
  }
  return 0;
}

// Where one column chunk lies in the file.
struct ChunkPlacement {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Writes the column's pages; rows of a page: up to kPageTargetBytes of values.
Status append_column_chunk(std::string& out, std::size_t file_start, const ArrowColumn& column,
                           std::uint64_t row_count, ChunkPlacement& placement) {
  placement.offset = out.size() - file_start;
  std::uint64_t begin = 0;
  std::string page;
  do {
    std::uint64_t end = begin;
    std::size_t bytes = 0;
    while (end < row_count && (end == begin || bytes < kPageTargetBytes)) bytes += value_size(column, end++);
    page.clear();
    append_definition_levels(page, column, begin, end);
    append_plain_values(page, column, begin, end);
    if (page.size() > kInt32Max || end - begin > kInt32Max) return Status::failure(kTooLarge);

    ThriftCompactWriter header(out);
    header.field_i32(1, kDataPage);
    header.field_i32(2, static_cast<std::int32_t>(page.size()));
    header.field_i32(3, static_cast<std::int32_t>(page.size()));
    header.begin_struct_field(5);
    header.field_i32(1, static_cast<std::int32_t>(end - begin));
    header.field_i32(2, kEncodingPlain);
    header.field_i32(3, kEncodingRle);
    header.field_i32(4, kEncodingRle);
    header.end_struct();
    header.end_struct();
    out += page;
    begin = end;
  } while (begin < row_count);
  placement.size = out.size() - file_start - placement.offset;
  return Status::ok();
}

void write_schema(ThriftCompactWriter& meta, const ArrowTable& table) {
  meta.begin_list_field(2, ThriftType::Struct, table.columns.size() + 1);
  meta.begin_struct_element();
  meta.field_binary(4, kParquetRootName);
  meta.field_i32(5, static_cast<std::int32_t>(table.columns.size()));
  meta.end_struct();
  for (const ArrowColumn& column : table.columns) {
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
    }
    meta.end_struct();
  }
}

void write_row_group(ThriftCompactWriter& meta, const ArrowTable& table, const std::vector<ChunkPlacement>& chunks) {
  std::uint64_t total_size = 0;
  for (const ChunkPlacement& chunk : chunks) total_size += chunk.size;
  meta.begin_list_field(4, ThriftType::Struct, 1);
  meta.begin_struct_element();
  meta.begin_list_field(1, ThriftType::Struct, table.columns.size());
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ArrowColumn& column = table.columns[i];
    meta.begin_struct_element();
    meta.field_i64(2, static_cast<std::int64_t>(chunks[i].offset));
    meta.begin_struct_field(3);
    meta.field_i32(1, physical_type(column.type));
    meta.begin_list_field(2, ThriftType::I32, 2);
    meta.i32_element(kEncodingPlain);
    meta.i32_element(kEncodingRle);
    meta.begin_list_field(3, ThriftType::Binary, 1);
    meta.binary_element(column.name);
    meta.field_i32(4, kCodecUncompressed);
    meta.field_i64(5, static_cast<std::int64_t>(table.row_count));
    meta.field_i64(6, static_cast<std::int64_t>(chunks[i].size));
    meta.field_i64(7, static_cast<std::int64_t>(chunks[i].size));
    meta.field_i64(9, static_cast<std::int64_t>(chunks[i].offset));
    meta.end_struct();
    meta.end_struct();
  }
  meta.field_i64(2, static_cast<std::int64_t>(total_size));
  meta.field_i64(3, static_cast<std::int64_t>(table.row_count));
  meta.end_struct();
}

}  // namespace

Status append_parquet_file(std::string& out, const ArrowTable& table) {
  // Readers refuse a schema without a column besides its root, so a table
  // without columns (no rows, or rows without cells) is written with one
  // column of nulls.
  if (table.columns.empty()) {
    ArrowTable one_column;
    one_column.row_count = table.row_count;
    one_column.columns.push_back(ArrowColumn{"col0", ArrowType::Null});
    return append_parquet_file(out, one_column);
  }
  const std::size_t file_start = out.size();
  out += "PAR1";
  std::vector<ChunkPlacement> chunks(table.columns.size());
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (Status written = append_column_chunk(out, file_start, table.columns[i], table.row_count, chunks[i]);
        !written) {
      out.resize(file_start);
      return written;
    }
  }

  const std::size_t metadata_start = out.size();
  ThriftCompactWriter meta(out);
  meta.field_i32(1, 1);
  write_schema(meta, table);
  meta.field_i64(3, static_cast<std::int64_t>(table.row_count));
  write_row_group(meta, table, chunks);
  meta.field_binary(6, kParquetCreatedBy);
  meta.end_struct();
  append_u32(out, static_cast<std::uint32_t>(out.size() - metadata_start));
  out += "PAR1";
  return Status::ok();
}

}  // namespace qv
