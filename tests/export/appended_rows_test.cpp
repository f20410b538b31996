// Sources longer than the page's 500 rows: every source row reaches the
// output, after the page's rows (edits included), through the same options.
#include <gtest/gtest.h>

#include <xlsxwriter.h>

#include <map>
#include <sstream>

#include "export/export_preview_sheets.h"
#include "export/page_cell_text.h"
#include "loading/stream_workbook.h"
#include "../loading/filled_chunk.h"
#include "support/capture_sink.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using testing::CaptureSink;
using testing::read_file;
using testing::ScratchDir;
using Rows = std::vector<std::vector<std::string>>;

// Rows as the page holds them: the source's first 500, and the count of the
// rows the loader held back.
MultiSheetData page_sheet(std::string name, const Rows& source_rows) {
  MultiSheetData sheet;
  sheet.name = std::move(name);
  const std::size_t held = std::min<std::size_t>(500, source_rows.size());
  sheet.rows = Rows(source_rows.begin(), source_rows.begin() + held);
  sheet.rowsHeldBack = source_rows.size() - held;
  return sheet;
}

// The page's rows of every sheet as the real loader streams them, each value
// turned into text the way the page does before it exports, with the rows
// held back that the loader's sheet count tells.
std::vector<MultiSheetData> loaded_page_sheets(const std::string& path) {
  CaptureSink sink;
  stream_workbook(sink, path);
  std::map<std::string, std::uint64_t> totals;
  for (const auto& meta : sink.payloads("sheet-meta")) {
    const auto payload = nlohmann::json::parse(meta);
    totals[payload.at("sheet_name").get<std::string>()] = payload.at("total_rows").get<std::uint64_t>();
  }
  std::vector<MultiSheetData> sheets;
  for (const auto& chunk_text : sink.payloads("sheet-chunk")) {
    const auto chunk = qv::testing::filled_chunk(nlohmann::json::parse(chunk_text));
    MultiSheetData sheet;
    sheet.name = chunk.at("sheet_name").get<std::string>();
    for (const auto& row : chunk.at("data")) {
      std::vector<std::string> texts;
      for (const auto& value : row) {
        if (value.is_null()) texts.emplace_back();
        else if (value.is_boolean()) texts.push_back(value.get<bool>() ? "true" : "false");
        else if (value.is_number_float()) texts.push_back(page_number_text(value.get<double>()));
        else if (value.is_number()) texts.push_back(value.dump());
        else texts.push_back(value.get<std::string>());
      }
      sheet.rows.add_row(texts);
    }
    sheet.rowsHeldBack = totals[sheet.name] - sheet.rows.size();
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::string csv_lines(const Rows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + row[i];
    out += "\n";
  }
  return out;
}

class CsvSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2,000 records: the header and 1,999 data rows. "0042" reads as the
    // integer 42 and "7.50" as the float 7.5, which the page shows as 42 and 7.5.
    std::ostringstream file;
    file << "id,code,value,name\n";
    page_texts.push_back({"id", "code", "value", "name"});
    for (int i = 1; i < 2000; ++i) {
      file << i << ",00" << i << "," << i << ".50,name " << i << "\n";
      page_texts.push_back({std::to_string(i), std::to_string(i), std::to_string(i) + ".5", "name " + std::to_string(i)});
    }
    source = dir.file("long.CSV");
    testing::write_file(source, file.str());
  }

  // Puts a record of too many fields before source line `line` (0-based).
  void insert_malformed_record(int line) {
    std::string text = read_file(source);
    std::size_t line_start = 0;
    for (int i = 0; i < line; ++i) line_start = text.find('\n', line_start) + 1;
    text.insert(line_start, "one,field,too,many,here\n");
    testing::write_file(source, text);
  }

  ScratchDir dir;
  std::string source;
  Rows page_texts;  // every source row as the page forms its texts
};

TEST_F(CsvSource, EveryRowIsWrittenWithThePagesEdit) {
  Rows expected = page_texts;
  expected[250][3] = "edited on the page";
  MultiSheetData sheet = page_sheet("Data", expected);

  for (const char* format : {"csv", "json"}) {
    CaptureSink sink;
    const std::string out = dir.file(std::string("out.") + format);
    Status status = export_preview_sheets(sink, {sheet}, out, format, ExportOptions{}, {}, source);
    ASSERT_TRUE(status) << status.message();
    if (std::string(format) == "csv") {
      EXPECT_EQ(read_file(out), csv_lines(expected));
      EXPECT_EQ(sink.payloads().size(), 101u);  // step 20 over 2,000 rows, then the end
    } else {
      EXPECT_EQ(nlohmann::json::parse(read_file(out)), nlohmann::json(expected));
    }
    EXPECT_EQ(sink.payloads().back(), R"({"current":2000,"total":2000,"percentage":100.0})");
  }
}

TEST_F(CsvSource, LoadedRowsAndAppendedRowsMakeTheWholeSource) {
  auto sheets = loaded_page_sheets(source);
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(sheets[0].rows.size(), 500u);
  CaptureSink sink;
  Status status = export_preview_sheets(sink, sheets, dir.file("out.csv"), "csv", ExportOptions{}, {}, source);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(dir.file("out.csv")), csv_lines(page_texts));
}

TEST_F(CsvSource, OptionsApplyToTheAppendedRowsToo) {
  // Source rows 500 to 1,199 hold the ids 1 to 700 again: with skipDuplicates
  // and the columns [3, 0] the ids the page already holds are left out.
  std::ostringstream file;
  Rows page = {{"id", "x", "y", "name"}};
  file << "id,x,y,name\n";
  for (int i = 1; i < 1200; ++i) {
    const int id = i < 500 ? i : i - 499;
    file << id << ",,,n" << id << "\n";
    if (i < 500) page.push_back({std::to_string(id), "", "", "n" + std::to_string(id)});
  }
  testing::write_file(source, file.str());
  ExportOptions options;
  options.skipDuplicates = true;
  options.includeHeader = false;
  MultiSheetData sheet = page_sheet("Data", page);
  sheet.rowsHeldBack = 700;
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {sheet}, dir.file("out.csv"), "csv", options, {3, 0}, source);
  ASSERT_TRUE(status) << status.message();
  Rows expected;
  for (int id = 1; id <= 700; ++id) expected.push_back({"n" + std::to_string(id), std::to_string(id)});
  EXPECT_EQ(read_file(dir.file("out.csv")), csv_lines(expected));
  EXPECT_EQ(sink.payloads().back(), R"({"current":700,"total":700,"percentage":100.0})");
}

TEST_F(CsvSource, SheetsTheLoaderDidNotCutGetNothingAppended) {
  CaptureSink sink;
  // The source's first 500 rows as a sheet the page holds whole.
  MultiSheetData whole = page_sheet("Data", page_texts);
  whole.rowsHeldBack = 0;
  Status status = export_preview_sheets(sink, {whole}, dir.file("out.csv"), "csv", ExportOptions{}, {}, source);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(dir.file("out.csv")), csv_lines(whole.rows.to_strings()));

  // Rows held back of a sheet the source does not have: not the file loaded.
  MultiSheetData other = page_sheet("Other", page_texts);
  status = export_preview_sheets(sink, {other}, dir.file("other.csv"), "csv", ExportOptions{}, {}, source);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "The file " + source + " has changed since it was loaded. Load it again to export all of its rows.");
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.csv")));
}

TEST_F(CsvSource, MalformedRecordWithinThePagesRowsEndsTheSourceThere) {
  // The loader stops at record 300 as well, so the page holds all there is.
  insert_malformed_record(300);
  const Rows page(page_texts.begin(), page_texts.begin() + 300);
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {page_sheet("Data", page)}, dir.file("out.csv"), "csv",
                                        ExportOptions{}, {}, source);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(dir.file("out.csv")), csv_lines(page));
}

TEST_F(CsvSource, MalformedRecordAmongTheHeldBackRowsFailsTheExport) {
  // A record past the rows the loader counted is never read (see the
  // loader's count); one among them fails the export.
  insert_malformed_record(1000);
  testing::write_file(dir.file("out.csv"), "earlier\n");
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {page_sheet("Data", page_texts)}, dir.file("out.csv"), "csv",
                                        ExportOptions{}, {}, source);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message().rfind("Failed to read the rows after the first 500 from " + source + ": ", 0), 0u)
      << status.message();
  EXPECT_EQ(read_file(dir.file("out.csv")), "earlier\n");
}

TEST_F(CsvSource, UnreadableSourceFailsTheExportAndWritesNothing) {
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {page_sheet("Data", page_texts)}, dir.file("out.csv"), "csv",
                                        ExportOptions{}, {}, dir.file("gone.csv"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message().rfind("Failed to read the rows after the first 500 from " + dir.file("gone.csv") + ": ", 0),
            0u)
      << status.message();
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
}

// A 1,200-row workbook made with libxlsxwriter: numbers, texts, booleans,
// empty cells, and a bold cell past the page's rows.
class XlsxSource : public ::testing::Test {
 protected:
  void SetUp() override {
    source = dir.file("long.xlsx");
    lxw_workbook* workbook = workbook_new(source.c_str());
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_worksheet* small = workbook_add_worksheet(workbook, "Small");
    worksheet_write_string(small, 0, 0, "only", nullptr);
    small_rows = {{"only"}};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Numbers");
    const char* header[] = {"n", "quarter", "label", "flag", "gap"};
    rows.push_back({});
    for (int c = 0; c < 5; ++c) {
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
      rows.back().push_back(header[c]);
    }
    for (int r = 1; r < 1200; ++r) {
      worksheet_write_number(sheet, r, 0, r, nullptr);
      worksheet_write_number(sheet, r, 1, r + 0.25, nullptr);
      worksheet_write_string(sheet, r, 2, ("label " + std::to_string(r)).c_str(), r == 900 ? bold : nullptr);
      worksheet_write_boolean(sheet, r, 3, r % 2, nullptr);
      if (r == 1199) worksheet_write_string(sheet, r, 4, "end", nullptr);
      rows.push_back({std::to_string(r), std::to_string(r) + ".25", "label " + std::to_string(r),
                      r % 2 ? "true" : "false", r == 1199 ? "end" : ""});
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }

  ScratchDir dir;
  std::string source;
  Rows rows;
  Rows small_rows;
};

TEST_F(XlsxSource, EveryRowOfTheMatchingSheetIsWritten) {
  Rows expected = rows;
  expected[499][2] = "edited";
  MultiSheetData numbers = page_sheet("Numbers", expected);
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {page_sheet("Small", small_rows), numbers}, dir.file("out.csv"), "csv",
                                        ExportOptions{}, {}, source);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(dir.file("out.csv")), csv_lines(small_rows) + "\"\"\n" + csv_lines(expected) + "\"\"\n");
  EXPECT_EQ(sink.payloads().back(), R"({"current":1201,"total":1201,"percentage":100.0})");
}

TEST_F(XlsxSource, LoadedRowsAndAppendedRowsMakeTheWholeSource) {
  auto sheets = loaded_page_sheets(source);
  ASSERT_EQ(sheets.size(), 2u);
  ASSERT_EQ(sheets[1].rows.size(), 500u);
  CaptureSink sink;
  Status status = export_preview_sheets(sink, sheets, dir.file("out.json"), "json", ExportOptions{}, {}, source);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(nlohmann::json::parse(read_file(dir.file("out.json"))),
            (nlohmann::json{{"Small", small_rows}, {"Numbers", rows}}));
}

TEST_F(XlsxSource, AppendedRowsCarryTheirCellStyles) {
  CaptureSink sink;
  Status status = export_preview_sheets(sink, {page_sheet("Numbers", rows)}, dir.file("out.html"), "html",
                                        ExportOptions{}, {2}, source);
  ASSERT_TRUE(status) << status.message();
  const std::string html = read_file(dir.file("out.html"));
  auto cell_line = [&](const std::string& text) {
    const auto at = html.find(">" + text + "</td>");
    if (at == std::string::npos) return std::string();
    const auto start = html.rfind('\n', at) + 1;
    return html.substr(start, html.find('\n', at) - start);
  };
  EXPECT_NE(cell_line("label 900").find("font-weight:bold;"), std::string::npos) << cell_line("label 900");
  EXPECT_NE(cell_line("label 899"), "");
  EXPECT_EQ(cell_line("label 899").find("font-weight"), std::string::npos);
  EXPECT_NE(cell_line("label 1199"), "");
}

}  // namespace
}  // namespace qv
