// The Parquet and Arrow IPC encoders on a table of every column type with
// nulls, read back by hyparquet and apache-arrow.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "columnar_reader.h"
#include "formats/arrow_ipc_file.h"
#include "formats/parquet_file.h"
#include "formats/columnar_table.h"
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

void plain_value_text(const CellValue& value, std::string& out) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) out = std::to_string(*integer);
  else if (const auto* real = std::get_if<double>(&value)) out = "f" + std::to_string(*real);
  else if (const auto* flag = std::get_if<bool>(&value)) out = *flag ? "true" : "false";
}

constexpr std::int64_t kExactInteger = (std::int64_t{1} << 62) + 1;  // not a double

// Cell `column` of row `row` of a table longer than a row group: a count with
// a null every seventh row, a text far apart, booleans, integers that one
// float late makes a float column, integers and floats that one text at the
// end makes a text column, integers under a title in the first row (a text
// column too: with the one before, more text to lay out again than a job
// stores at once), and a seventh cell that is always null.
CellValue sparse_cell(std::uint64_t row, std::size_t column, std::uint64_t rows) {
  switch (column) {
    case 0: return row % 7 == 3 ? CellValue() : CellValue(static_cast<std::int64_t>(row));
    case 1: return row % 100'003 == 1 ? CellValue("text at " + std::to_string(row)) : CellValue();
    case 2: return CellValue(row % 3 == 0);
    case 3: return row == kParquetRowGroupRows - 2 ? CellValue(0.5) : CellValue(static_cast<std::int64_t>(row));
    case 4:
      if (row == rows - 1) return CellValue(std::string("end"));
      if (row == 5) return CellValue(kExactInteger);
      return row % 2 ? CellValue(static_cast<std::int64_t>(row)) : CellValue(row + 0.25);
    case 5: return row == 0 ? CellValue(std::string("title")) : CellValue(static_cast<std::int64_t>(row));
    default: return CellValue();
  }
}

// The table of `rows` such rows, gathered in pieces of `piece_rows`.
ColumnarTable sparse_table(std::uint64_t rows, std::uint64_t piece_rows, ColumnarTable::Store store) {
  ColumnarTable table(plain_value_text, store);
  std::vector<CellValue> cells;
  std::vector<ColumnarRow> views;
  std::string piece;
  ColumnarPieceScratch scratch;
  for (std::uint64_t first = 0; first < rows; first += piece_rows) {
    const std::uint64_t count = std::min(piece_rows, rows - first);
    cells.assign(count * 6, CellValue());
    views.clear();
    for (std::uint64_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < 6; ++c) cells[r * 6 + c] = sparse_cell(first + r, c, rows);
      views.push_back(ColumnarRow{cells.data() + r * 6, 6, 7});
    }
    encode_columnar_piece(views.data(), views.size(), plain_value_text, piece, scratch);
    EXPECT_TRUE(table.add_piece(piece));
  }
  EXPECT_TRUE(table.finish());
  return table;
}

std::string file_bytes(const ColumnarTable& table, Status (*write)(const ColumnarTable&, const ColumnarSink&, unsigned),
                       unsigned workers) {
  std::string bytes;
  const Status written = write(
      table,
      [&](std::string_view piece) {
        bytes.append(piece);
        return Status::ok();
      },
      workers);
  EXPECT_TRUE(written) << written.message();
  return bytes;
}

// Wherever the pieces end, whether they sit in memory or in a temporary
// file, and however many workers encode, the files are the same bytes; they
// read back whole across row groups, with the late types applied to the rows
// before them.
TEST(ColumnarEncoders, PiecesAndWorkersWriteTheSameFilesAcrossRowGroups) {
  testing::ScratchDir dir;
  const std::uint64_t rows = kParquetRowGroupRows + 5;
  struct Plan {
    std::uint64_t piece_rows;
    ColumnarTable::Store store;
    unsigned workers;
  };
  const Plan plans[] = {{rows, ColumnarTable::Store::Memory, 1},
                        {4099, ColumnarTable::Store::TemporaryFile, 4},
                        {65536, ColumnarTable::Store::TemporaryFile, 3}};
  std::vector<ColumnarTable> tables;
  for (const Plan& plan : plans) tables.push_back(sparse_table(rows, plan.piece_rows, plan.store));
  const ColumnarTable& table = tables.front();
  ASSERT_EQ(table.fields().size(), 7u);
  EXPECT_EQ(table.fields()[3].type, ArrowType::Float64);
  EXPECT_EQ(table.fields()[4].type, ArrowType::Utf8);
  EXPECT_EQ(table.fields()[5].type, ArrowType::Utf8);
  EXPECT_EQ(table.fields()[6].type, ArrowType::Null);

  struct Case {
    const char* reader;
    Status (*write)(const ColumnarTable&, const ColumnarSink&, unsigned);
  };
  for (const Case& c : {Case{"parquet", write_parquet_file}, Case{"arrow", write_arrow_ipc_file}}) {
    SCOPED_TRACE(c.reader);
    const std::string bytes = file_bytes(table, c.write, 1);
    for (std::size_t p = 1; p < tables.size(); ++p) {
      EXPECT_EQ(file_bytes(tables[p], c.write, plans[p].workers), bytes) << "plan " << p;
    }
    const std::string path = dir.file(std::string("sparse.") + c.reader);
    testing::write_file(path, bytes);
    const json read = testing::read_columnar(c.reader, path);
    ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
    const json& got = read["rows"];
    ASSERT_EQ(got.size(), rows);
    for (std::uint64_t row : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{5},
                              kParquetRowGroupRows - 2, kParquetRowGroupRows, std::uint64_t{1'000'031}, rows - 1}) {
      SCOPED_TRACE(row);
      const json count = row % 7 == 3 ? json(nullptr) : json(std::to_string(row) + "n");
      const json note = row % 100'003 == 1 ? json("text at " + std::to_string(row)) : json(nullptr);
      const json late_float = row == kParquetRowGroupRows - 2 ? json(0.5) : json(static_cast<double>(row));
      std::string late_text;
      plain_value_text(sparse_cell(row, 4, rows), late_text);
      if (row == rows - 1) late_text = "end";
      const json titled = row == 0 ? json("title") : json(std::to_string(row));
      EXPECT_EQ(got[row], json::array({count, note, row % 3 == 0, late_float, late_text, titled, nullptr}));
    }
    EXPECT_EQ(got[5][4], std::to_string(kExactInteger));
  }
}

}  // namespace
}  // namespace qv
