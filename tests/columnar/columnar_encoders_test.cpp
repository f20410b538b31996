// The Parquet and Arrow IPC encoders on a table of every column type with
// nulls, read back by hyparquet and apache-arrow.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "columnar_reader.h"
#include "formats/arrow_ipc_file.h"
#include "formats/parquet_file.h"
#include "formats/spooled_columns.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using nlohmann::json;

// Ten rows, so the boolean values and validity bits run past one byte.
ArrowTable typed_table() {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  ArrowTable table;
  table.row_count = 10;
  ArrowColumn integers{"count", ArrowType::Int64};
  integers.integers = {1, -2, 0, kMax, std::numeric_limits<std::int64_t>::min(), 5, 6, 7, 8, 9};
  integers.valid = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
  ArrowColumn floats{"share", ArrowType::Float64};
  floats.floats = {1.5, -0.25, 0, 1e300, 0, 6, 7, 8, 9, 42};
  floats.valid = {1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  ArrowColumn flags{"done", ArrowType::Boolean};
  flags.booleans = {1, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  flags.valid = {1, 1, 0, 1, 1, 1, 1, 1, 1, 0};
  ArrowColumn texts{"näme", ArrowType::Utf8};
  texts.texts = {"a", "", "", "日本", "😀", "f", "g", "h", "i", "j"};
  texts.valid = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
  ArrowColumn nothing{"nothing", ArrowType::Null};
  table.columns = {integers, floats, flags, texts, nothing};
  return table;
}

json expected_rows(const ArrowTable& table) {
  json rows = json::array();
  for (std::uint64_t r = 0; r < table.row_count; ++r) {
    json row = json::array();
    for (const ArrowColumn& column : table.columns) {
      if (!column.is_valid(r)) {
        row.push_back(nullptr);
        continue;
      }
      switch (column.type) {
        case ArrowType::Int64: row.push_back(std::to_string(column.integers[r]) + "n"); break;
        case ArrowType::Float64: row.push_back(column.floats[r]); break;
        case ArrowType::Boolean: row.push_back(column.booleans[r] != 0); break;
        case ArrowType::Utf8: row.push_back(column.texts[r]); break;
        case ArrowType::Null: row.push_back(nullptr); break;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

json columns_of(const ArrowTable& table, const std::vector<std::string>& types) {
  json columns = json::array();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    columns.push_back({{"name", table.columns[i].name}, {"nullable", true}, {"type", types[i]}});
  }
  return columns;
}

TEST(ColumnarEncoders, EveryColumnTypeWithNullsReadsBack) {
  testing::ScratchDir dir;
  const ArrowTable table = typed_table();
  struct Case {
    const char* reader;
    Status (*encode)(std::string&, const ArrowTable&);
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"parquet", append_parquet_file, {"INT64", "DOUBLE", "BOOLEAN", "BYTE_ARRAY/UTF8", "INT32/NULL"}},
      {"arrow", append_arrow_ipc_file, {"Int64", "Float64", "Bool", "Utf8", "Null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // Bytes already in the buffer: positions inside the file start after them.
    std::string bytes = "lead";
    ASSERT_TRUE(c.encode(bytes, table));
    ASSERT_EQ(bytes.substr(0, 4), "lead");
    const std::string path = dir.file(std::string("typed.") + c.reader);
    testing::write_file(path, bytes.substr(4));
    const json read = testing::read_columnar(c.reader, path);
    ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
    EXPECT_EQ(read["columns"], columns_of(table, c.types));
    EXPECT_EQ(read["rows"], expected_rows(table));
  }
}

// Rows without columns, columns without rows, and neither, are still files
// the readers open; a Parquet file without columns gets one column of nulls.
TEST(ColumnarEncoders, DegenerateTablesStayReadable) {
  testing::ScratchDir dir;
  ArrowTable no_columns;
  no_columns.row_count = 3;
  ArrowTable no_rows;
  no_rows.columns.push_back(ArrowColumn{"col0", ArrowType::Utf8});
  ArrowTable nothing;
  for (const ArrowTable* table : {&no_columns, &no_rows, &nothing}) {
    for (const char* reader : {"parquet", "arrow"}) {
      SCOPED_TRACE(std::string(reader) + (table == &no_rows      ? " without rows"
                                          : table == &no_columns ? " without columns"
                                                                 : " without rows or columns"));
      std::string bytes;
      const Status encoded = std::string(reader) == "parquet" ? append_parquet_file(bytes, *table)
                                                             : append_arrow_ipc_file(bytes, *table);
      ASSERT_TRUE(encoded);
      const std::string path = dir.file(std::string("degenerate.") + reader);
      testing::write_file(path, bytes);
      const json read = testing::read_columnar(reader, path);
      ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
      const bool added_column = table->columns.empty() && std::string(reader) == "parquet";
      EXPECT_EQ(read["columns"].size(), added_column ? 1 : table->columns.size());
      if (added_column) {
        EXPECT_EQ(read["columns"][0]["name"], "col0");
        EXPECT_EQ(read["rows"], json(std::vector<json>(table->row_count, json::array({nullptr}))));
      }
    }
  }
}

std::string file_bytes(const SpooledColumns& table, Status (*write)(const SpooledColumns&, const ColumnarSink&)) {
  std::string bytes;
  const Status written = write(table, [&](std::string_view piece) {
    bytes.append(piece);
    return Status::ok();
  });
  EXPECT_TRUE(written) << written.message();
  return bytes;
}

// A table filled cell by cell: an integer column with a null every seventh
// row, a text column whose values sit far apart (the rows between laid down
// in bulk), a boolean column and an all-null one.
SpooledColumns sparse_table(std::uint64_t rows, std::size_t memory_budget) {
  SpooledColumns table({{"count", ArrowType::Int64}, {"note", ArrowType::Utf8}, {"done", ArrowType::Boolean},
                        {"nothing", ArrowType::Null}},
                       nullptr, memory_budget);
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (row % 7 != 3) EXPECT_TRUE(table.set(0, row, CellValue(static_cast<std::int64_t>(row))));
    if (row % 100'003 == 1) EXPECT_TRUE(table.set(1, row, CellValue("text at " + std::to_string(row))));
    EXPECT_TRUE(table.set(2, row, CellValue(row % 3 == 0)));
  }
  EXPECT_TRUE(table.finish(rows));
  return table;
}

// Past the budget the buffers go on in a temporary file; the files written
// from it are the same bytes as from memory, and a table longer than a row
// group reads back whole, row for row.
TEST(ColumnarEncoders, SpilledColumnsWriteTheSameFilesAcrossRowGroups) {
  testing::ScratchDir dir;
  const std::uint64_t rows = kParquetRowGroupRows + 5;
  const SpooledColumns in_memory = sparse_table(rows, 0);
  const SpooledColumns spilled = sparse_table(rows, 64u << 10);
  struct Case {
    const char* reader;
    Status (*write)(const SpooledColumns&, const ColumnarSink&);
  };
  for (const Case& c : {Case{"parquet", write_parquet_file}, Case{"arrow", write_arrow_ipc_file}}) {
    SCOPED_TRACE(c.reader);
    const std::string bytes = file_bytes(spilled, c.write);
    ASSERT_EQ(bytes, file_bytes(in_memory, c.write));
    const std::string path = dir.file(std::string("sparse.") + c.reader);
    testing::write_file(path, bytes);
    const json read = testing::read_columnar(c.reader, path);
    ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
    const json& got = read["rows"];
    ASSERT_EQ(got.size(), rows);
    for (std::uint64_t row : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, kParquetRowGroupRows - 1,
                              kParquetRowGroupRows, std::uint64_t{1'000'031}, rows - 1}) {
      SCOPED_TRACE(row);
      const json count = row % 7 == 3 ? json(nullptr) : json(std::to_string(row) + "n");
      const json note = row % 100'003 == 1 ? json("text at " + std::to_string(row)) : json(nullptr);
      EXPECT_EQ(got[row], json::array({count, note, row % 3 == 0, nullptr}));
    }
  }
}

}  // namespace
}  // namespace qv
