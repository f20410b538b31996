// The rows and styles read_sheet_rows hands out (cells logged by the piece
// helpers, rows built on several threads, the log in memory or spilled)
// against a plain reading of the same worksheet: expat and the sheet handler
// on this thread, every cell kept in a map, each row built from the map.
// Over workbooks written by openpyxl and LibreOffice and generated sheets
// with gaps, cells out of order, row and column formats and wide rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "cell_value_printing.h"
#include "package_builder.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_rows.h"
#include "reading/xlsx/xlsx_workbook.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {
namespace {

using testing::temp_path;
using testing::workbook_parts;
using testing::write_package;
using Row = std::vector<CellValue>;
using Styles = std::vector<const CellStyle*>;

constexpr std::uint64_t kPartLimit = 1ull << 32;

// Every cell of a sheet by position (the later of two at one position wins).
class ReferenceSheet : public SheetCellSink {
 public:
  ReferenceSheet(const StylesTable& styles, bool with_styles) : styles_(styles), with_styles_(with_styles) {}

  void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) override {
    if (with_styles_) columns_.push_back({first, last, xf});
  }
  void row_style(std::uint32_t row, std::uint32_t xf) override {
    if (!with_styles_) return;
    row_styles_[row] = xf;
    logged(row, 0);
  }
  void cell(const ScannedCell& cell) override {
    if (cell.value.kind == WorkbookCellKind::Empty && !(with_styles_ && cell.style)) return;
    logged(cell.row, cell.column);
    if (cell.value.kind != WorkbookCellKind::Empty) range.include(cell.row, cell.column);
    cells_[{cell.row, cell.column}] = {workbook_cell_to_json(cell.value), cell.style.value_or(0)};
  }

  // Row `row` of the range, as wide as the range.
  void row(std::uint32_t row, Row& values, Styles& styles) const {
    const std::size_t width = range.last_column - range.first_column + 1;
    values.assign(width, workbook_cell_to_json(WorkbookCell{}));
    styles.assign(with_styles_ ? width : 0, &styles_.style(0));
    if (with_styles_) {
      for (const Column& column : columns_) {
        for (std::uint32_t c = std::max(column.first, range.first_column);
             c <= std::min(column.last, range.last_column); ++c) {
          styles[c - range.first_column] = &styles_.style(column.xf);
        }
      }
      if (auto found = row_styles_.find(row); found != row_styles_.end()) {
        std::fill(styles.begin(), styles.end(), &styles_.style(found->second));
      }
    }
    for (auto at = cells_.lower_bound({row, 0}); at != cells_.end() && at->first.first == row; ++at) {
      const std::uint32_t column = at->first.second;
      if (column < range.first_column || column > range.last_column) continue;
      values[column - range.first_column] = at->second.first;
      if (with_styles_) styles[column - range.first_column] = &styles_.style(at->second.second);
    }
  }

  UsedRange range;
  bool in_order = true;  // every position kept came after the one before

 private:
  void logged(std::uint32_t row, std::uint32_t column) {
    const std::uint64_t position = (std::uint64_t(row) << 16) | column;
    if (any_ && position <= last_) in_order = false;
    any_ = true;
    last_ = position;
  }

  bool any_ = false;
  std::uint64_t last_ = 0;
  struct Column {
    std::uint32_t first, last, xf;
  };
  const StylesTable& styles_;
  bool with_styles_;
  std::vector<Column> columns_;
  std::map<std::uint32_t, std::uint32_t> row_styles_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<CellValue, std::uint32_t>> cells_;
};

struct Compared {
  bool unreadable = false;
  Status status;
  std::uint64_t rows = 0;
  std::string first_difference;  // empty when every row matched
};

// Reads sheet `index` through read_sheet_rows, comparing each row as it
// comes with the reference; the handler fails at row `fail_at` (1-based) when set.
Compared compare_sheet(const XlsxWorkbook& workbook, const ReferenceSheet& reference, std::size_t index,
                       bool with_styles, const SheetRowsOptions& options, std::uint64_t fail_at = 0) {
  Compared compared;
  Row expected;
  Styles expected_styles;
  const SheetReadResult result = read_sheet_rows(
      workbook, index, with_styles, workbook_cell_to_json,
      [&](const Row& row, std::size_t filled, const Styles* styles) {
        const std::uint32_t number = reference.range.first_row + static_cast<std::uint32_t>(compared.rows++);
        if (compared.first_difference.empty()) {
          std::ostringstream difference;
          if (number > reference.range.last_row) {
            difference << "row " << number << " past the range";
          } else {
            reference.row(number, expected, expected_styles);
            if (row != expected) {
              difference << "values of row " << number << ":";
              for (std::size_t c = 0; c < std::max(row.size(), expected.size()); ++c) {
                if (c < row.size() && c < expected.size() && row[c] == expected[c]) continue;
                difference << " column " << c << " got " << (c < row.size() ? ::testing::PrintToString(row[c]) : "-")
                           << " expected " << (c < expected.size() ? ::testing::PrintToString(expected[c]) : "-");
              }
            } else if (with_styles != (styles != nullptr) || (styles != nullptr && *styles != expected_styles)) {
              difference << "styles of row " << number;
            } else if (filled > row.size()) {
              difference << "row " << number << " filled past its end";
            } else {
              // What the row claims as unfilled must be the empty cell.
              for (std::size_t c = filled; c < row.size(); ++c) {
                if (!is_null(row[c])) {
                  difference << "row " << number << " column " << c << " past the filled count holds a value";
                  break;
                }
              }
            }
          }
          compared.first_difference = difference.str();
        }
        if (compared.rows == fail_at) return Status::failure("handler stops at " + std::to_string(fail_at));
        return Status::ok();
      },
      options);
  compared.unreadable = result.sheet_unreadable;
  compared.status = result.status;
  return compared;
}

// The workbook's sheets read both ways, with and without styles, in every
// way the new pipeline can run.
void expect_same_rows(const std::string& path, const std::string& label) {
  auto opened = XlsxWorkbook::open(path);
  ASSERT_TRUE(opened) << label << ": " << opened.message();
  const XlsxWorkbook& workbook = *opened.value();
  auto package = ZipPackage::open(path);
  ASSERT_TRUE(package) << package.message();
  const SheetRowsOptions ways[] = {{}, {32u << 20, 1}, {64u << 10, 3}, {4096, 1}};
  for (std::size_t i = 0; i < workbook.sheets().size(); ++i) {
    const SheetEntry& entry = workbook.sheets()[i];
    if (entry.kind == SheetPartKind::Other || entry.part.empty()) continue;
    for (bool with_styles : {false, true}) {
      ReferenceSheet reference(workbook.styles(), with_styles);
      SheetHandler handler(entry.part, workbook.shared_strings(), workbook.styles(), reference);
      const Status parsed = parse_xml_part(*package.value(), entry.part, kPartLimit, handler);
      for (const SheetRowsOptions& way : ways) {
        const std::string where = label + ", sheet " + entry.name + (with_styles ? " with styles" : "") +
                                  ", log of " + std::to_string(way.log_memory_limit) + " bytes, " +
                                  std::to_string(way.threads) + " threads";
        const Compared got = compare_sheet(workbook, reference, i, with_styles, way);
        EXPECT_EQ(got.unreadable, !parsed.is_ok()) << where;
        if (!parsed.is_ok()) continue;
        ASSERT_TRUE(got.status.is_ok()) << where << ": " << got.status.message();
        EXPECT_EQ(got.first_difference, "") << where;
        EXPECT_EQ(got.rows, reference.range.rows()) << where;
      }
    }
  }
}

const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="2"><font><sz val="11"/></font><font><b/><sz val="11"/></font></fonts>)"
    R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>)"
    R"(<cellXfs count="4"><xf numFmtId="0" fontId="0"/><xf numFmtId="14" fontId="0"/><xf numFmtId="0" fontId="1"/>)"
    R"(<xf numFmtId="0" fontId="1" applyAlignment="1"><alignment horizontal="right"/></xf></cellXfs></styleSheet>)";

std::string column_letters(std::uint32_t column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  return letters;
}

// A sheet of `rows` rows over several megabytes, so that it is parsed in
// pieces: gaps between rows, formatted rows, formatted empty cells, rows and
// cells numbered on from the ones before, every kind of value.
std::string generated_sheet(int rows) {
  std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                    R"(<cols><col min="3" max="4" style="3"/><col min="9" max="9" style="2"/></cols><sheetData>)";
  int number = 2;
  for (int r = 1; r <= rows; ++r) {
    number += r % 40 == 0 && r % 29 != 0 ? 5 : 1;  // a gap of four rows now and then
    const std::string n = std::to_string(number);
    if (r % 29 == 0) xml += "<row>";  // numbered on from the row before
    else if (r % 9 == 0) xml += "<row r=\"" + n + "\" s=\"2\" customFormat=\"1\">";
    else xml += "<row r=\"" + n + "\">";
    xml += "<c r=\"B" + n + "\"><v>" + std::to_string(r) + "</v></c>";
    xml += "<c t=\"s\"><v>" + std::to_string(r % 4) + "</v></c>";  // numbered on: C
    xml += "<c t=\"inlineStr\" s=\"3\"><is><t>inline " + std::to_string(r) + " &amp; more</t></is></c>";
    if (r % 3) xml += "<c r=\"E" + n + "\" t=\"b\"><v>" + std::string(r % 2 ? "1" : "0") + "</v></c>";
    if (r % 5 == 0) xml += "<c r=\"F" + n + "\" s=\"2\"/>";  // formatted, no value
    xml += "<c r=\"G" + n + "\" s=\"1\"><v>" + std::to_string(40000 + r) + ".25</v></c>";
    xml += "<c r=\"H" + n + "\" t=\"e\"><v>#N/A</v></c>";
    xml += "<c r=\"J" + n + "\" t=\"str\"><v>" + std::string(r % 17, 'x') + "</v></c>";
    if (r % 11 == 0) xml += "<c r=\"K" + n + "\"><v>-" + std::to_string(r) + "e-3</v></c>";
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Rows whose cells come out of order, and positions given twice.
std::string unordered_sheet(int rows) {
  std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r % 10 == 0 ? r - 5 : r);
    xml += "<row r=\"" + n + "\"" + (r % 7 == 0 ? " s=\"2\" customFormat=\"1\"" : "") + ">";
    xml += "<c r=\"D" + n + "\"><v>" + std::to_string(r) + "</v></c><c r=\"B" + n + "\" s=\"3\"><v>" +
           std::to_string(r) + ".5</v></c><c r=\"D" + n + "\" t=\"inlineStr\"><is><t>" + std::string(200, 'q') +
           std::to_string(r) + "</t></is></c>";
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Rows wider than a batch of rows may be built elsewhere.
std::string wide_sheet(int rows) {
  std::string xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"" + column_letters(1100 + r % 3) + n +
           "\" t=\"inlineStr\"><is><t>" + std::string(r % 300, 'w') + "</t></is></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

std::string generated_workbook() {
  static const std::string path = [] {
    const std::string at = temp_path("row_assembly.xlsx");
    write_package(at, workbook_parts({{"Generated", generated_sheet(60000), "", true},
                                      {"Unordered", unordered_sheet(40000), "", true},
                                      {"Wide", wide_sheet(30000), "", true},
                                      {"Small", "<row r=\"4\"><c r=\"C4\"><v>1</v></c><c r=\"B4\"><v>2</v></c></row>"}},
                                     {"zero", "one", "", "three &amp; more"}, kStyles));
    return at;
  }();
  return path;
}

TEST(RowAssembly, GeneratedSheetsGiveThePlainReadsRows) {
  expect_same_rows(generated_workbook(), "generated");
}

TEST(RowAssembly, WorkbooksOfOtherWritersGiveThePlainReadsRows) {
  // Made by the test fixtures (see CMakeLists.txt).
  const std::string dir = QV_ROW_ASSEMBLY_WORKBOOKS;
  if (!std::filesystem::exists(QV_OPENPYXL_WORKBOOK) || !std::filesystem::exists(dir)) {
    GTEST_SKIP() << "the fixtures' workbooks are made when the tests run under CTest";
  }
  expect_same_rows(QV_OPENPYXL_WORKBOOK, "openpyxl fixture");
  for (const char* name : {"openpyxl_rows.xlsx", "libreoffice_rows.xlsx"}) {
    const std::string path = dir + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    expect_same_rows(path, name);
  }
}

TEST(RowAssembly, CellsOutOfOrderInALogPastItsLimitMakeTheSheetUnreadable) {
  auto workbook = XlsxWorkbook::open(generated_workbook()).take();
  ReferenceSheet reference(workbook->styles(), false);
  const Compared got = compare_sheet(*workbook, reference, 1, false, {4096, 0, 64u << 10});
  EXPECT_TRUE(got.unreadable);
  EXPECT_TRUE(got.status.is_ok());
  EXPECT_EQ(got.rows, 0u);
}

TEST(RowAssembly, HandlerFailureStopsAtItsRow) {
  auto workbook = XlsxWorkbook::open(generated_workbook()).take();
  auto package = ZipPackage::open(generated_workbook()).take();
  for (bool with_styles : {false, true}) {
    ReferenceSheet reference(workbook->styles(), with_styles);
    SheetHandler handler(workbook->sheets()[0].part, workbook->shared_strings(), workbook->styles(), reference);
    ASSERT_TRUE(parse_xml_part(*package, workbook->sheets()[0].part, kPartLimit, handler).is_ok());
    // A row in the middle, and the first row of the first gap (rows 42 to 45).
    for (std::uint64_t fail_at : {std::uint64_t{30001}, std::uint64_t{40}}) {
      // Rows built by helper threads, and on the calling thread alone.
      for (const SheetRowsOptions& way : {SheetRowsOptions{}, SheetRowsOptions{64u << 10, 4}, SheetRowsOptions{32u << 20, 1}}) {
        const Compared got = compare_sheet(*workbook, reference, 0, with_styles, way, fail_at);
        EXPECT_FALSE(got.unreadable);
        EXPECT_EQ(got.status.is_ok() ? "" : got.status.message(), "handler stops at " + std::to_string(fail_at));
        EXPECT_EQ(got.rows, fail_at);
        EXPECT_EQ(got.first_difference, "");
      }
    }
  }
}

}  // namespace
}  // namespace qv
