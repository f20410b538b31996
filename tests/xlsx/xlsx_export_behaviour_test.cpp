// What export_xlsx does around the cells: refusals that leave no file, the
// progress events of both paths, and the choice between rewrite and new
// workbook. The cells themselves are read back by the scripted checks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

#include "../app/child_process.h"
#include "core/event_sink.h"
#include "export/export_progress.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Keeps every payload in order and checks that each event is named export-progress; tests compare
// payloads as exact JSON texts, so field order and the "100.0" form matter.
class CapturingSink : public EventSink {
 public:
  void emit(std::string_view name, std::string payload) override {
    EXPECT_EQ(name, "export-progress");
    payloads.push_back(std::move(payload));
  }
  std::vector<std::string> payloads;
};

class XlsxExport : public ::testing::Test {
 protected:
  // One folder per process and test name, cleared first, so leftovers of an earlier run cannot
  // show up in folder_entries.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv_xlsx_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Sorted names of the folder's entries; the tests use it to show that no temporary or partial
  // file stays behind.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The progress total is the sum of every sheet's rows, header rows included: two sheets of two
  // rows give 4. Columns, options, source and notes pass straight to export_xlsx.
  Status run(const std::vector<MultiSheetData>& sheets, const std::string& destination,
             std::optional<std::string> source = std::nullopt, std::vector<std::uint64_t> columns = {},
             ExportOptions options = {}, ExportNotes* notes = nullptr) {
    std::uint32_t total = 0;
    for (const auto& sheet : sheets) total += static_cast<std::uint32_t>(sheet.rows.size());
    RowProgress progress(sink_, total);
    return export_xlsx(sheets, destination, options, columns, source, progress, notes);
  }

  // A source workbook with one sheet "Data": a header and `rows` rows of numbers.
  std::string make_source(const std::string& name, int rows) {
    // Row 0 holds the headers id and name; rows 1 to rows hold the number r in A and the text
    // "n"+r in B, so make_source(name, 2) gives n1 and n2.
    const std::string file = path(name);
    lxw_workbook* workbook = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    worksheet_write_string(sheet, 0, 0, "id", nullptr);
    worksheet_write_string(sheet, 0, 1, "name", nullptr);
    for (int r = 1; r <= rows; ++r) {
      worksheet_write_number(sheet, r, 0, r, nullptr);
      worksheet_write_string(sheet, r, 1, ("n" + std::to_string(r)).c_str(), nullptr);
    }
    // workbook_close writes the file; an error there fails the calling test.
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return file;
  }

  // Reads the whole file as bytes, for byte-for-byte comparisons and to see that an "earlier" text
  // survived.
  static std::string read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static MultiSheetData sheet(std::string name, std::vector<std::vector<std::string>> rows) {
    MultiSheetData data;
    data.name = std::move(name);
    data.rows = std::move(rows);
    return data;
  }

  fs::path folder_;
  CapturingSink sink_;
};

// Limits are tried at their edges: 32,767 characters and 16,384 columns pass, one more of either
// fails with its fixed text; a refusal must keep the destination's earlier text and leave no other
// file.
TEST_F(XlsxExport, RefusedCellsLeaveNoFileAndKeepAnEarlierOne) {
  const std::string too_wide_row(xlsx::kMaxColumns + 1, 'x');
  const struct {
    const char* label;
    std::vector<std::vector<std::string>> rows;
    const char* failure;  // null: accepted
  } cases[] = {
      {"text of 32,767 characters", {{std::string(32767, 'a')}}, nullptr},
      {"text of 32,768 characters", {{"ok", std::string(32768, 'a')}}, "String exceeds Excel's limit of 32,767 characters."},
      {"16,384 columns", {std::vector<std::string>(16384, "1")}, nullptr},
      {"16,385 columns", {std::vector<std::string>(16385, "1")},
       "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string destination = path("out.xlsx");
    // Written before each run, so an accepted export is seen to replace the file and a refused one
    // to keep it.
    std::ofstream(destination) << "earlier";
    const Status status = run({sheet("S", c.rows)}, destination);
    if (c.failure == nullptr) {
      EXPECT_TRUE(status.is_ok()) << status.message();
      EXPECT_NE(read_bytes(destination), "earlier");
    } else {
      ASSERT_FALSE(status.is_ok());
      EXPECT_EQ(status.message(), c.failure);
      EXPECT_EQ(read_bytes(destination), "earlier");
    }
    // Only out.xlsx remains either way: no temporary file.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"out.xlsx"});
    // Removed so the next case writes "earlier" into a fresh file.
    fs::remove(destination);
  }
}

// No destination is written beforehand here, so an empty folder shows that the refusal created
// nothing at all.
TEST_F(XlsxExport, RowPastTheLastWorksheetRowIsRefusedWithoutAFile) {
  // 1,048,577 rows: the header at row 0 and data up to row 1,048,576, one too many.
  std::vector<std::vector<std::string>> rows(xlsx::kMaxRows + 1, std::vector<std::string>{"x"});
  const Status status = run({sheet("S", std::move(rows))}, path("big.xlsx"));
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  EXPECT_TRUE(folder_entries().empty());
}

// Both sheets share one total of 4 rows, so each row adds 25 percent; after the four row events a
// fifth, end-of-run event repeats 4 of 4. With no source the export writes a new workbook, and the
// .xls ending does not stop it.
TEST_F(XlsxExport, NewWorkbookReportsEveryRowThenTheEnd) {
  const Status status = run({sheet("A", {{"h"}, {"1"}}), sheet("B", {{"h"}, {"2"}})}, path("out.xls"));
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(sink_.payloads, (std::vector<std::string>{R"({"current":1,"total":4,"percentage":25.0})",
                                                      R"({"current":2,"total":4,"percentage":50.0})",
                                                      R"({"current":3,"total":4,"percentage":75.0})",
                                                      R"({"current":4,"total":4,"percentage":100.0})",
                                                      R"({"current":4,"total":4,"percentage":100.0})"}));
}

// The source, named with an upper-case .XLSX, is also the destination, so the rewrite replaces its
// own input; three rows give events at 1, 2 and 3 of 3, the third at 100 percent, then an end
// event repeating it, four in all, and no file besides the source remains.
TEST_F(XlsxExport, RewriteReportsItsRowsThenTheEndAndCanReplaceItsSource) {
  const std::string source = make_source("Book.XLSX", 2);
  const std::string before = read_bytes(source);
  const Status status = run({sheet("Data", {{"id", "name"}, {"1", "n1"}, {"2", "changed"}})}, source, source);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(sink_.payloads.size(), 4u);
  EXPECT_EQ(sink_.payloads[2], R"({"current":3,"total":3,"percentage":100.0})");
  EXPECT_EQ(sink_.payloads.back(), R"({"current":3,"total":3,"percentage":100.0})");
  EXPECT_NE(read_bytes(source), before);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"Book.XLSX"});
}

// The trailing space makes "Data " differ from the source's sheet Data, so no sheet is rewritten:
// the output equals the source byte for byte and the only event is the end one, 0 of 0 at 100
// percent.
TEST_F(XlsxExport, RewriteWithNoMatchingSheetCopiesTheSourceUnchanged) {
  const std::string source = make_source("book.xlsx", 2);
  const Status status = run({sheet("Data ", {{"id", "name"}})}, path("copy.xlsx"), source);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(read_bytes(path("copy.xlsx")), read_bytes(source));
  // Nothing written, nothing counted.
  EXPECT_EQ(sink_.payloads, std::vector<std::string>{R"({"current":0,"total":0,"percentage":100.0})"});
}

// 40,000 characters exceed the per-cell limit, so the rewrite of a file onto itself fails and
// leaves its bytes and the folder as they were.
TEST_F(XlsxExport, RefusedRewriteKeepsTheSource) {
  const std::string source = make_source("book.xlsx", 1);
  const std::string before = read_bytes(source);
  const Status status = run({sheet("Data", {{"id", "name"}, {"1", std::string(40000, 'z')}})}, source, source);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "String exceeds Excel's limit of 32,767 characters.");
  EXPECT_EQ(read_bytes(source), before);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"book.xlsx"});
}

// A workbook source that cannot be opened any more is told in the notes,
// with what the new workbook does not keep; another kind of source is not.
TEST_F(XlsxExport, UnreadableOrOtherSourcesGiveANewWorkbook) {
  // Text that is no zip package, so it cannot be opened as a workbook.
  std::ofstream(path("broken.xlsx")) << "not a zip package";
  // A readable workbook whose name ends in .xls; the export writes a new workbook from the grid
  // for it, without a note.
  const std::string good = make_source("old.xls", 1);
  const std::string not_kept =
      ", so this file was written as a new workbook from the grid's values and cell styles: it does not keep the "
      "source's merged cells, formulas, charts or the workbook's own styles.";
  const struct {
    std::optional<std::string> source;
    std::vector<std::string> notes;
  } cases[] = {
      {path("broken.xlsx"), {"The source workbook " + path("broken.xlsx") + " could not be opened as a workbook" + not_kept}},
      {good, {}},
      {path("missing.xlsx"), {"The source workbook " + path("missing.xlsx") + " is no longer there" + not_kept}},
      {std::nullopt, {}},
  };
  // Every case writes a new workbook: two rows give two row events plus the end event, and the
  // output holds a first worksheet part.
  for (const auto& [source, expected_notes] : cases) {
    SCOPED_TRACE(source.value_or("no source"));
    sink_.payloads.clear();
    ExportNotes notes;
    const Status status = run({sheet("Data", {{"id"}, {"7"}})}, path("out.xlsx"), source, {}, {}, &notes);
    ASSERT_TRUE(status.is_ok()) << status.message();
    // Notes come only from the two sources that cannot be read as workbooks, each naming the path
    // and what the new workbook drops.
    EXPECT_EQ(notes, expected_notes);
    // Only a new workbook ends with the end-of-run event after the per-row ones.
    EXPECT_EQ(sink_.payloads.size(), 3u);
    int error = 0;
    // Opened read-only; the new workbook must contain its first worksheet part.
    zip_t* archive = zip_open(path("out.xlsx").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_GE(zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0), 0);
    zip_discard(archive);
  }
}

// Replaces one part of the package at `file` with `content`.
void replace_part(const std::string& file, const char* part, const std::string& content) {
  // Opened for changes; a failed ASSERT_* here returns only from this helper, while still marking
  // the calling test as failed.
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  // freep is 0, so libzip does not free the buffer; the caller's string is read when zip_close
  // writes the archive.
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  // ZIP_FL_OVERWRITE replaces an existing part of that name instead of failing, and adds the part
  // when absent.
  ASSERT_GE(zip_file_add(archive, part, source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

// Stores `part` of the package at `file` uncompressed and flips one byte of
// its content, so that its stored CRC-32 no longer matches.
void damage_stored_part(const std::string& file, const char* part) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  const zip_int64_t index = zip_name_locate(archive, part, 0);
  ASSERT_GE(index, 0);
  // The part is opened by index so that it can be replaced at that same index.
  zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  ASSERT_NE(entry, nullptr);
  // Reads the part's inflated bytes, up to 64 KiB, and shrinks the buffer to what was read.
  std::string content(1 << 16, '\0');
  content.resize(static_cast<std::size_t>(zip_fread(entry, content.data(), content.size())));
  zip_fclose(entry);
  // The same bytes go back stored uncompressed, so they sit verbatim in the file and can be found
  // by a plain search.
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  ASSERT_EQ(zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0), 0);
  ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(bytes)), {});
  const auto at = all.find(content);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit (0x20) of the middle byte in place, e.g. byte 50 of a 100-byte part; the sizes
  // and the stored CRC stay, so only a CRC check sees the change.
  bytes.seekp(static_cast<std::streamoff>(at + content.size() / 2));
  bytes.put(static_cast<char>(content[content.size() / 2] ^ 0x20));
}

// The stored (inflated) content of `part` in the package at `file`; nothing when missing.
std::optional<std::string> stored_part(const std::string& file, const char* part) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  // A file that is no package gives nothing, as does a missing part.
  if (archive == nullptr) return std::nullopt;
  std::optional<std::string> content;
  if (zip_file_t* entry = zip_fopen(archive, part, 0)) {
    // Reads at most 1 MiB; the result is cut to the bytes read, or emptied when the read fails.
    content.emplace(1 << 20, '\0');
    const zip_int64_t got = zip_fread(entry, content->data(), content->size());
    content->resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    zip_fclose(entry);
  }
  zip_discard(archive);
  return content;
}

// A part the rewrite needs and cannot read fails the export with a text
// naming the part and its sheet, writes nothing and keeps an earlier file; a
// damaged part the export would only copy is copied as stored, unless its
// stored data fails its CRC-32. Only a source that is no package at all
// gives a new workbook (UnreadableOrOtherSourcesGiveANewWorkbook).
TEST_F(XlsxExport, DamagedSourcePartsFailNamingThePartOrAreCopiedAsStored) {
  const std::string kNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // unedited equals the source's cells, edited changes B3 to "edited", and header_edited renames
  // the B1 header, which the table's column name follows.
  const std::vector<std::vector<std::string>> unedited = {{"id", "name"}, {"1", "n1"}, {"2", "n2"}};
  const std::vector<std::vector<std::string>> edited = {{"id", "name"}, {"1", "n1"}, {"2", "edited"}};
  const std::vector<std::vector<std::string>> header_edited = {{"id", "label"}, {"1", "n1"}, {"2", "n2"}};
  const std::string cannot = "The workbook cannot be rewritten: its part ";
  // Content swaps in the given text; StoredCrc keeps the part's text but corrupts its stored bytes
  // through damage_stored_part.
  enum class Damage { Content, StoredCrc };
  const struct {
    const char* label;
    const char* part;
    Damage damage;
    std::string content;
    std::vector<std::vector<std::string>> rows;
    bool bold_cell;
    std::string failure;  // the start of the failure text; "" when the export succeeds
  } cases[] = {
      {"truncated worksheet", "xl/worksheets/sheet1.xml", Damage::Content,
       "<worksheet xmlns=\"" + kNamespace + "\"><sheetData><row r=\"1\">", unedited, false,
       cannot + "xl/worksheets/sheet1.xml (the sheet \"Data\") cannot be read: "},
      {"rows out of order", "xl/worksheets/sheet1.xml", Damage::Content,
       "<worksheet xmlns=\"" + kNamespace + "\"><sheetData><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
       "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData></worksheet>", unedited, false,
       cannot + "xl/worksheets/sheet1.xml (the sheet \"Data\") cannot be read: "},
      {"worksheet with a DOCTYPE", "xl/worksheets/sheet1.xml", Damage::Content,
       "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">]><worksheet><sheetData/></worksheet>", unedited, false,
       cannot + "xl/worksheets/sheet1.xml (the sheet \"Data\") cannot be read: "},
      {"no worksheet element", "xl/worksheets/sheet1.xml", Damage::Content, "<chartsheet/>", unedited, false,
       cannot + "xl/worksheets/sheet1.xml (the sheet \"Data\") cannot be read: "},
      {"worksheet failing its CRC", "xl/worksheets/sheet1.xml", Damage::StoredCrc, "", unedited, false,
       cannot + "xl/worksheets/sheet1.xml (the sheet \"Data\") cannot be read: "},
      {"styles that are not XML, no cell restyled", "xl/styles.xml", Damage::Content, "<styleSheet><fonts>", edited,
       false, ""},
      {"styles that are not XML, a cell restyled", "xl/styles.xml", Damage::Content, "<styleSheet><fonts>", unedited,
       true, cannot + "xl/styles.xml (the cell formats that the sheet \"Data\" restyles) cannot be read: "},
      {"table that is not XML, no edit", "xl/tables/table1.xml", Damage::Content, "<table", unedited, false, ""},
      {"table that is not XML, its header edited", "xl/tables/table1.xml", Damage::Content, "<table", header_edited,
       false, cannot + "xl/tables/table1.xml (a table of the sheet \"Data\") cannot be read: "},
      {"a part only copied, failing its CRC", "docProps/app.xml", Damage::StoredCrc, "", edited, false,
       cannot + "docProps/app.xml is damaged in the file: "},
  };
  // Each case rebuilds the source (a sheet Data with a table over its cells), damages one part,
  // then exports onto a destination holding "earlier".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = path("damaged.xlsx");
    {
      lxw_workbook* workbook = workbook_new(source.c_str());
      lxw_worksheet* data = workbook_add_worksheet(workbook, "Data");
      worksheet_write_string(data, 0, 0, "id", nullptr);
      worksheet_write_string(data, 0, 1, "name", nullptr);
      for (int r = 1; r <= 2; ++r) {
        worksheet_write_number(data, r, 0, r, nullptr);
        worksheet_write_string(data, r, 1, ("n" + std::to_string(r)).c_str(), nullptr);
      }
      // Headers are set so the table part names its columns id and name, matching the header row.
      lxw_table_column id_column{}, name_column{};
      id_column.header = "id";
      name_column.header = "name";
      lxw_table_column* table_columns[] = {&id_column, &name_column, nullptr};
      lxw_table_options table{};
      table.columns = table_columns;
      // Rows 0 to 2 and columns 0 to 1, that is A1:B3: the header and both data rows.
      worksheet_add_table(data, 0, 0, 2, 1, &table);
      ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    }
    if (c.damage == Damage::Content) {
      replace_part(source, c.part, c.content);
    } else {
      damage_stored_part(source, c.part);
    }
    MultiSheetData data = sheet("Data", c.rows);
    // Bold on row 1, column 1 (B2) needs a new cell format, so styles.xml has to be read; every
    // other cell gets an empty style object.
    if (c.bold_cell) {
      std::vector<std::vector<nlohmann::json>> styles(3, std::vector<nlohmann::json>(2, nlohmann::json::object()));
      styles[1][1] = {{"fontWeight", "bold"}};
      data.cellStyles = std::move(styles);
    }
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const Status status = run({data}, destination, source);
    if (c.failure.empty()) {
      ASSERT_TRUE(status.is_ok()) << status.message();
      // The damaged part the export had no need to change is copied as stored.
      EXPECT_EQ(stored_part(destination, c.part), stored_part(source, c.part));
      // The page's edit is written, or the unedited worksheet kept as it is.
      const auto worksheet = stored_part(destination, "xl/worksheets/sheet1.xml");
      ASSERT_TRUE(worksheet.has_value());
      if (c.rows == unedited) {
        EXPECT_EQ(worksheet, stored_part(source, "xl/worksheets/sheet1.xml"));
      } else {
        EXPECT_NE(worksheet->find("edited"), std::string::npos) << *worksheet;
      }
      // Success cases end here; the failure checks below apply to the rest.
      continue;
    }
    ASSERT_FALSE(status.is_ok());
    // Only the start of the text is fixed; the reader's own cause follows it.
    EXPECT_EQ(status.message().substr(0, c.failure.size()), c.failure) << status.message();
    EXPECT_EQ(read_bytes(destination), "earlier");
    // Only the damaged source and the untouched destination remain.
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"damaged.xlsx", "out.xlsx"}));
  }
}

// One package entry: its name and its inflated bytes.
struct PackageEntry {
  std::string name;
  std::string content;
};

// Every entry of the package at `file`, in its order, inflated.
std::vector<PackageEntry> package_entries(const std::string& file) {
  std::vector<PackageEntry> entries;
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  // A file that is no package gives no entries.
  if (archive == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // Sized from the stat's uncompressed size; an entry that cannot be opened keeps that many zero
    // bytes.
    PackageEntry entry{stat.name, std::string(stat.size, '\0')};
    zip_file_t* opened = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (opened != nullptr) {
      zip_fread(opened, entry.content.data(), entry.content.size());
      zip_fclose(opened);
    }
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return entries;
}

// Writes `entries` as a ZIP archive of stored entries with their names
// exactly as given: the same name twice, names from the root or with "..".
void write_stored_package(const std::string& file, const std::vector<PackageEntry>& entries) {
  // bytes gathers each local header followed by its data; directory gathers the central records,
  // appended once every entry is written.
  std::string bytes, directory;
  // Writes value little-endian in size bytes, the byte order of every ZIP field; e.g. 0x0102 with
  // size 2 becomes 0x02 then 0x01.
  auto put = [](std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (const PackageEntry& entry : entries) {
    // The CRC-32 that ZIP uses, bit by bit with the reflected polynomial; 0u - (crc & 1u) is all
    // ones when the low bit is set and zero otherwise, so the polynomial is XORed in only then.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : entry.content) {
      crc ^= byte;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const auto size = static_cast<std::uint32_t>(entry.content.size());
    const auto name_size = static_cast<std::uint32_t>(entry.name.size());
    // Where this entry's local header starts; its central record points back here.
    const auto offset = static_cast<std::uint32_t>(bytes.size());
    // version 2.0, no flags, stored, 1980-01-01 00:00
    put(bytes, 0x04034b50, 4), put(bytes, 20, 2), put(bytes, 0, 2), put(bytes, 0, 2), put(bytes, 0, 2);
    put(bytes, 0x21, 2), put(bytes, crc, 4), put(bytes, size, 4), put(bytes, size, 4), put(bytes, name_size, 2);
    put(bytes, 0, 2);
    bytes += entry.name + entry.content;
    // Central record: signature, version made by and needed, flags, method, time, date, CRC, both
    // sizes, name length, extra and comment lengths, disk, internal and external attributes, then
    // the local header's offset.
    put(directory, 0x02014b50, 4), put(directory, 20, 2), put(directory, 20, 2), put(directory, 0, 2);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0x21, 2), put(directory, crc, 4);
    put(directory, size, 4), put(directory, size, 4), put(directory, name_size, 2), put(directory, 0, 2);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 4), put(directory, offset, 4);
    directory += entry.name;
  }
  // The central directory follows the data; its offset and size go into the closing record, with
  // the entry count given twice, for this disk and in total.
  const auto directory_offset = static_cast<std::uint32_t>(bytes.size());
  bytes += directory;
  put(bytes, 0x06054b50, 4), put(bytes, 0, 2), put(bytes, 0, 2);
  put(bytes, static_cast<std::uint32_t>(entries.size()), 2), put(bytes, static_cast<std::uint32_t>(entries.size()), 2);
  put(bytes, static_cast<std::uint32_t>(directory.size()), 4), put(bytes, directory_offset, 4), put(bytes, 0, 2);
  std::ofstream(file, std::ios::binary) << bytes;
}

// True when unpacking an entry of this name could write outside its folder.
bool leads_outside(const std::string& name) {
  if (name.empty()) return false;
  // A leading slash or backslash, or ":" as second character as in "C:/x", makes the name
  // absolute.
  if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return true;
  std::string segment;
  // The appended "/" closes the last segment so it is tested too; both slash kinds end a segment,
  // so "xl\..\..\x" turns up ".." as its second segment. A segment such as "a..b" does not count.
  for (const char c : name + "/") {
    if (c != '/' && c != '\\') {
      segment += c;
      continue;
    }
    if (segment == "..") return true;
    segment.clear();
  }
  return false;
}

// A source the rewrite cannot edit soundly fails the export with a text
// naming the part, and writes nothing: two sheets whose relationships lead to
// one worksheet or one table, a part stored twice (or under names that differ
// only in letter case), and entries whose names lead outside the package. A
// picture that the drawings of two sheets share is ordinary and rewritten.
TEST_F(XlsxExport, PackagesTheRewriteCannotEditSoundlyFailNamingThePart) {
  // A 1x1 PNG picture.
  static const unsigned char kPicture[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  const std::string picture = path("dot.png");
  // Both sheets insert this same file; the first case counts the result as one picture shared by
  // two drawings.
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kPicture), sizeof kPicture);
  const std::string made = path("made.xlsx");
  {
    lxw_workbook* workbook = workbook_new(made.c_str());
    for (const char* name : {"A", "B"}) {
      lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
      worksheet_write_string(sheet, 0, 0, "id", nullptr);
      worksheet_write_string(sheet, 0, 1, "name", nullptr);
      worksheet_write_number(sheet, 1, 0, 1, nullptr);
      worksheet_write_string(sheet, 1, 1, "n1", nullptr);
      worksheet_add_table(sheet, 0, 0, 1, 1, nullptr);
      worksheet_insert_image(sheet, 3, 3, picture.c_str());
    }
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  }
  // The workbook as libxlsxwriter stored it; every crafted case starts from a copy of these
  // entries.
  const std::vector<PackageEntry> ordinary = package_entries(made);
  // Copies the entries and replaces the first `from` in the named entry; a `from` that is not
  // found fails the test rather than leaving the case unchanged.
  auto replaced = [&](const std::string& name, const std::string& from, const std::string& to) {
    std::vector<PackageEntry> entries = ordinary;
    for (PackageEntry& entry : entries) {
      if (entry.name != name) continue;
      const auto at = entry.content.find(from);
      EXPECT_NE(at, std::string::npos) << entry.content;
      if (at != std::string::npos) entry.content.replace(at, from.size(), to);
    }
    return entries;
  };
  // Copies the entries and appends another one under name, after all others, holding a minimal
  // worksheet.
  auto added = [&](const std::string& name) {
    std::vector<PackageEntry> entries = ordinary;
    entries.push_back({name, "<worksheet/>"});
    return entries;
  };
  const std::string cannot = "The workbook cannot be rewritten: its part ";
  const struct {
    const char* label;
    std::vector<PackageEntry> entries;
    std::string failure;  // "" when the export succeeds
  } cases[] = {
      {"ordinary, one picture in two drawings", ordinary, ""},
      {"two sheets, one worksheet",
       replaced("xl/_rels/workbook.xml.rels", "worksheets/sheet2.xml", "worksheets/sheet1.xml"),
       cannot + "xl/worksheets/sheet1.xml belongs to both the sheet \"A\" and the sheet \"B\""},
      {"two sheets, one table",
       replaced("xl/worksheets/_rels/sheet2.xml.rels", "../tables/table2.xml", "../tables/table1.xml"),
       cannot + "xl/tables/table1.xml belongs to both the sheet \"A\" and the sheet \"B\""},
      {"a worksheet stored twice", added("xl/worksheets/sheet1.xml"),
       cannot + "xl/worksheets/sheet1.xml is stored twice in the file"},
      {"a worksheet stored again in capitals", added("XL/Worksheets/Sheet1.xml"),
       cannot + "xl/worksheets/sheet1.xml is stored twice in the file (also as XL/Worksheets/Sheet1.xml)"},
      {"a name up from the folder", added("../../x"), cannot + "../../x has a name that leads outside the package"},
      {"a name from the root", added("/abs/x"), cannot + "/abs/x has a name that leads outside the package"},
      {"a name up from inside", added("xl/../../x"), cannot + "xl/../../x has a name that leads outside the package"},
      {"a name up with backslashes", added("xl\\..\\..\\x"),
       cannot + "xl\\..\\..\\x has a name that leads outside the package"},
      {"a name on a drive", added("C:/x"), cannot + "C:/x has a name that leads outside the package"},
  };
  // Each case writes its crafted package afresh and exports sheet A with B2 edited onto a
  // destination holding "earlier".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = path("crafted.xlsx");
    write_stored_package(source, c.entries);
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const Status status = run({sheet("A", {{"id", "name"}, {"1", "edited"}})}, destination, source);
    if (c.failure.empty()) {
      ASSERT_TRUE(status.is_ok()) << status.message();
      const auto written = package_entries(destination);
      // The ordinary package keeps its entry count, and sheet A carries the edit.
      EXPECT_EQ(written.size(), ordinary.size());
      const auto sheet_a = stored_part(destination, "xl/worksheets/sheet1.xml");
      ASSERT_TRUE(sheet_a.has_value());
      EXPECT_NE(sheet_a->find("edited"), std::string::npos);
    } else {
      ASSERT_FALSE(status.is_ok());
      EXPECT_EQ(status.message(), c.failure);
      EXPECT_EQ(read_bytes(destination), "earlier");
    }
    // No written entry leads outside; after a refusal the destination is the text "earlier", which
    // yields no entries.
    for (const PackageEntry& entry : package_entries(destination)) EXPECT_FALSE(leads_outside(entry.name)) << entry.name;
    // Exactly the four files the test made remain.
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"crafted.xlsx", "dot.png", "made.xlsx", "out.xlsx"}));
  }
}

// A worksheet part larger than the rewrite reads whole at once (64 MiB):
// rows of a number in B and a long text in C, and one value far down in A,
// so that the used range starts in column A only because of its last row.
std::string large_worksheet_xml(int rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  // 400 padding characters put each row over 400 bytes, so 170,000 rows pass the 64 MiB that the
  // test asserts.
  const std::string padding(400, 'x');
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\">";
    // Only the last row has a cell in A, written before B as cell order requires.
    if (r == rows) xml += "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>far</t></is></c>";
    xml += "<c r=\"B" + n + "\"><v>" + n + "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>t" + n + padding +
           "</t></is></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

TEST_F(XlsxExport, LargeWorksheetIsComparedByItsBeginningAndRewrittenWholeOnlyWhenChanged) {
  constexpr int kRows = 170000;
  const std::string xml = large_worksheet_xml(kRows);
  // The part must exceed what the rewrite reads whole at once.
  ASSERT_GT(xml.size(), 64u << 20);
  // The page's first 500 rows as the loader sends them, from column A.
  std::vector<std::vector<std::string>> page;
  const std::string padding(400, 'x');
  // Column A is empty in these rows, so the page sends "" there; only the first 500 of 170,000
  // rows are sent.
  for (int r = 1; r <= 500; ++r) page.push_back({"", std::to_string(r), "t" + std::to_string(r) + padding});
  std::vector<std::vector<std::string>> edited = page;
  // Row 1, column 1 is B2.
  edited[1][1] = "edited";

  // A one-row source whose first worksheet part is then replaced by the large XML.
  const std::string source = make_source("large.xlsx", 1);
  {
    int error = 0;
    zip_t* archive = zip_open(source.c_str(), 0, &error);
    ASSERT_NE(archive, nullptr);
    zip_source_t* part = zip_source_buffer(archive, xml.data(), xml.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "xl/worksheets/sheet1.xml", part, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    // Deflate at level 1 keeps the package small while the part inflates past the limit.
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }

  // Unedited: the package is copied as it is stored.
  ASSERT_TRUE(run({sheet("Data", page)}, path("unedited.xlsx"), source).is_ok());
  // The sent beginning matches the source, so the whole package is copied byte for byte.
  EXPECT_EQ(read_bytes(path("unedited.xlsx")), read_bytes(source));

  // One edit: the worksheet is read whole and rewritten, every row kept.
  ASSERT_TRUE(run({sheet("Data", edited)}, path("edited.xlsx"), source).is_ok());
  int error = 0;
  zip_t* archive = zip_open(path("edited.xlsx").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat), 0);
  // Sized from the part's uncompressed size; the read must return all of it.
  std::string written(stat.size, '\0');
  zip_file_t* entry = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(zip_fread(entry, written.data(), written.size()), static_cast<zip_int64_t>(written.size()));
  zip_fclose(entry);
  zip_discard(archive);
  // The edit lands in B2 as an inline string with xml:space="preserve"; a failure shows the first
  // 1,200 characters.
  EXPECT_NE(written.find("<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">edited</t></is></c>"),
            std::string::npos)
      << written.substr(0, 1200);
  // The last row keeps its far cell in A, which lies beyond what the page sent.
  const std::string last_row = "<row r=\"" + std::to_string(kRows) + "\"><c r=\"A" + std::to_string(kRows) + "\"";
  EXPECT_NE(written.find(last_row), std::string::npos);
  std::size_t rows = 0;
  // Counts "<row " openings: every one of the 170,000 rows is kept.
  for (std::size_t at = written.find("<row "); at != std::string::npos; at = written.find("<row ", at + 1)) ++rows;
  EXPECT_EQ(rows, static_cast<std::size_t>(kRows));
}

// A small package whose part inflates to far more than such a package
// holds: unedited, it is copied as stored without that part ever being held;
// changed where the rewrite would have to hold the part (as text, or as a
// tree of millions of elements), the export fails naming the part and its
// size, and writes nothing.
TEST_F(XlsxExport, AHugePartOfASmallPackageIsCopiedOrRefusedNamingItsSize) {
  const std::string kNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string many_formats, many_small_formats, many_blocks;
  // About 62 bytes per format, so a million of them make more than the 50 MB the rewrite holds of
  // one part.
  for (int i = 0; i < 1'000'000; ++i) many_formats += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  // Five bytes each: 20 MB of text, as the expected message says, but four million elements for
  // the tree.
  for (int i = 0; i < 4'000'000; ++i) many_small_formats += "<xf/>";
  // Conditional formats placed after sheetData, so the worksheet part grows large while its rows
  // stay two.
  for (int i = 0; i < 400'000; ++i) {
    many_blocks += "<conditionalFormatting sqref=\"A2\"><cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
                   "operator=\"greaterThan\"><formula>10</formula></cfRule></conditionalFormatting>";
  }
  auto styles = [&](const std::string& formats) {
    return "<styleSheet xmlns=\"" + kNamespace + "\"><fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
           "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills><cellXfs>" + formats +
           "</cellXfs></styleSheet>";
  };
  const std::string worksheet = "<worksheet xmlns=\"" + kNamespace + "\"><sheetData><row r=\"1\"><c r=\"A1\" "
                                "t=\"inlineStr\"><is><t>id</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c>"
                                "</row></sheetData>" + many_blocks + "</worksheet>";
  // The page's rows of the source's own worksheet, and of the one replacing it.
  const std::vector<std::vector<std::string>> as_made = {{"id", "name"}, {"1", "n1"}};
  // unedited matches the replacing worksheet's cells; edited changes A2 from 1 to 2.
  const std::vector<std::vector<std::string>> unedited = {{"id"}, {"1"}};
  const std::vector<std::vector<std::string>> edited = {{"id"}, {"2"}};
  const std::string formats_part = "its part xl/styles.xml (the cell formats that the sheet \"Data\" restyles) "
                                   "cannot be read: ";
  // megabytes_text gives the part's size in the message's own form; the sentence then goes on with
  // the file's own size.
  const std::string too_large = formats_part + "its " + xlsx::megabytes_text(styles(many_formats).size()) +
                                " of XML are more than the 50 MB the rewrite holds of one part of a workbook file of ";
  // Here the text fits, and the refusal comes from the estimated size of its tree.
  const std::string too_many = formats_part + "its 20 MB of XML would need about ";
  const struct {
    const char* label;
    const char* part;
    std::string content;
    std::vector<std::vector<std::string>> rows;
    bool bold_cell;
    std::string failure;  // a piece of the failure text; "" when the package is copied as stored
  } cases[] = {
      {"a million cell formats, none restyled", "xl/styles.xml", styles(many_formats), as_made, false, ""},
      {"a million cell formats, a cell restyled", "xl/styles.xml", styles(many_formats), as_made, true, too_large},
      {"4,000,000 cell formats, a cell restyled", "xl/styles.xml", styles(many_small_formats), as_made, true,
       too_many},
      {"conditional formats far past the rows, unedited", "xl/worksheets/sheet1.xml", worksheet, unedited, false, ""},
      {"conditional formats far past the rows, a cell edited", "xl/worksheets/sheet1.xml", worksheet, edited, false,
       "The sheet \"Data\" is too large to rewrite: its part xl/worksheets/sheet1.xml holds "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = make_source("small.xlsx", 1);
    replace_part(source, c.part, c.content);
    // Deflated, the package stays under 1 MiB; the size only appears when the part inflates.
    ASSERT_LT(fs::file_size(source), 1u << 20);
    MultiSheetData data = sheet("Data", c.rows);
    if (c.bold_cell) {
      // Bold on A2 (row 1, column 0) needs a new cell format in styles.xml.
      data.cellStyles = std::vector<std::vector<nlohmann::json>>{{nullptr, nullptr}, {{{"fontWeight", "bold"}}, nullptr}};
    }
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const Status status = run({data}, destination, source);
    if (c.failure.empty()) {
      ASSERT_TRUE(status.is_ok()) << status.message();
      // Nothing needs changing, so the package is copied byte for byte without the part being
      // held.
      EXPECT_EQ(read_bytes(destination), read_bytes(source));
    } else {
      ASSERT_FALSE(status.is_ok());
      EXPECT_NE(status.message().find(c.failure), std::string::npos) << status.message();
      // Sizes in MB, no count of bytes.
      EXPECT_TRUE(std::regex_search(status.message(), std::regex("[0-9.]+ MB of XML.* [0-9.]+ MB")))
          << status.message();
      // No comma-grouped byte count such as "1,234" may appear.
      EXPECT_FALSE(std::regex_search(status.message(), std::regex("[0-9],[0-9]{3}"))) << status.message();
      EXPECT_EQ(read_bytes(destination), "earlier");
    }
    // Only the source and the untouched destination remain.
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"out.xlsx", "small.xlsx"}));
  }
}

// A table part of a small package whose tree would pass the rewrite's
// budget: a column inserted beside the table's would move its columns in
// that tree, so the export fails naming the part, its sheet and the sizes in
// MB, and writes nothing.
TEST_F(XlsxExport, ATableTooLargeToEditIsRefusedNamingItsPartAndSheet) {
  const std::string source = path("table.xlsx");
  lxw_workbook* workbook = workbook_new(source.c_str());
  lxw_worksheet* data = workbook_add_worksheet(workbook, "Data");
  worksheet_write_string(data, 0, 0, "id", nullptr);
  worksheet_write_string(data, 0, 1, "name", nullptr);
  worksheet_write_number(data, 1, 0, 1, nullptr);
  worksheet_write_string(data, 1, 1, "n1", nullptr);
  worksheet_add_table(data, 0, 0, 1, 1, nullptr);
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  std::string table = "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" "
                      "name=\"Table1\" displayName=\"Table1\" ref=\"A1:B2\"><tableColumns count=\"2\">";
  // 1,500,000 columns of 30 bytes each make the 45 MB that the expected text names.
  for (int i = 0; i < 1'500'000; ++i) table += "<tableColumn id=\"1\" name=\"c\"/>";
  table += "</tableColumns></table>";
  replace_part(source, "xl/tables/table1.xml", table);
  ASSERT_LT(fs::file_size(source), 1u << 20);

  // An empty column B sits between id and name on the page.
  MultiSheetData page = sheet("Data", {{"id", "", "name"}, {"1", "", "n1"}});
  // A single column insert at index 1, right after id and inside the table's range A1:B2.
  page.operations = std::vector<SheetOperation>{{SheetOperation::Kind::InsertColumn, 1, false, {}}};
  std::ofstream(path("out.xlsx")) << "earlier";
  const Status status = run({page}, path("out.xlsx"), source);
  ASSERT_FALSE(status.is_ok());
  // regex_match needs the whole text to fit; the estimate and the allowed budget may be any whole
  // number of MB.
  EXPECT_TRUE(std::regex_match(status.message(),
                               std::regex("The workbook cannot be rewritten: its part xl/tables/table1\\.xml \\(a table of "
                                          "the sheet \"Data\"\\) cannot be read: its 45 MB of XML would need about "
                                          "[0-9]+ MB to edit, more than the [0-9]+ MB allowed for this workbook")))
      << status.message();
  EXPECT_EQ(read_bytes(path("out.xlsx")), "earlier");
}

// A changed cell asks for a recalculation on load: the workbook part gets
// fullCalcOnLoad="1" where its calcPr is or where the schema places one, and
// the calculation chain leaves the relationships and content types; each of
// those parts is edited as text, every other byte kept as the source has it
// (quotes, prefixes, names after the edit).
TEST_F(XlsxExport, ARecalculationEditsTheWorkbookPartsAsTextKeepingEveryOtherByte) {
  const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Builds a workbook part with every element under prefix (none when empty), one sheet Data, and
  // after_sheets between </sheets> and the closing tag.
  auto workbook = [&](const std::string& prefix, const std::string& after_sheets) {
    const std::string x = prefix.empty() ? "" : prefix + ":";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + x + "workbook xmlns" +
           (prefix.empty() ? "" : ":" + prefix) + "=\"" + kMain + "\" xmlns:r=\"" + kRelationships + "\"><" + x +
           "sheets><" + x + "sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></" + x + "sheets>" + after_sheets +
           "</" + x + "workbook>";
  };
  // Single quotes, an entity and a double quote inside must come out exactly as stored.
  const std::string names = "<definedNames><definedName name='kept'>Data!$A$1&amp;\"x\"</definedName></definedNames>";
  const struct {
    const char* label;
    std::string source, written;
  } cases[] = {
      {"a calcPr of its own, in single quotes", workbook("", names + "<calcPr calcId='191029'/>"),
       workbook("", names + "<calcPr calcId='191029' fullCalcOnLoad=\"1\"/>")},
      {"a calcPr that asks already", workbook("", "<calcPr fullCalcOnLoad='0' calcId=\"1\"></calcPr>"),
       workbook("", "<calcPr fullCalcOnLoad='1' calcId=\"1\"></calcPr>")},
      {"no calcPr, an extension list after it", workbook("", names + "<extLst><ext uri=\"u\"/></extLst>"),
       workbook("", names + "<calcPr fullCalcOnLoad=\"1\"/><extLst><ext uri=\"u\"/></extLst>")},
      {"no calcPr, a prefixed workbook", workbook("x", "\n  "), workbook("x", "\n  <x:calcPr fullCalcOnLoad=\"1\"/>")},
  };
  // Each case changes A3 from 2 to 7, which asks for a recalculation; the written workbook part
  // must equal the expected text exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = make_source("book.xlsx", 2);
    // The workbook part is replaced with the case's text before the export.
    replace_part(source, "xl/workbook.xml", c.source);
    ASSERT_TRUE(run({sheet("Data", {{"id", "name"}, {"1", "n1"}, {"7", "n2"}})}, path("out.xlsx"), source).is_ok());
    EXPECT_EQ(stored_part(path("out.xlsx"), "xl/workbook.xml"), c.written);
    // Both files go so the next case starts from a fresh source.
    fs::remove(path("out.xlsx"));
    fs::remove(source);
  }

  // A calculation chain: its relationship and content type go, as written.
  const std::string source = make_source("book.xlsx", 2);
  // The parts as written before the calculation chain is added; the output must return to exactly
  // these.
  const std::string rels = stored_part(source, "xl/_rels/workbook.xml.rels").value_or("");
  const std::string types = stored_part(source, "[Content_Types].xml").value_or("");
  ASSERT_NE(rels.find("</Relationships>"), std::string::npos);
  ASSERT_NE(types.find("</Types>"), std::string::npos);
  // Inserts added just before the last occurrence of end.
  auto with_before_end = [](std::string text, const std::string& end, const std::string& added) {
    return text.insert(text.rfind(end), added);
  };
  // The calculation chain is registered both as a relationship, in single quotes, and as a
  // content-type override, in double quotes.
  replace_part(source, "xl/_rels/workbook.xml.rels",
               with_before_end(rels, "</Relationships>",
                               "<Relationship Id='rIdC' Type='" + kRelationships + "/calcChain' Target='calcChain.xml'/>"));
  replace_part(source, "[Content_Types].xml",
               with_before_end(types, "</Types>",
                               "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"));
  replace_part(source, "xl/calcChain.xml", "<calcChain xmlns=\"" + kMain + "\"><c r=\"A2\" i=\"1\"/></calcChain>");
  ASSERT_TRUE(run({sheet("Data", {{"id", "name"}, {"1", "n1"}, {"7", "n2"}})}, path("out.xlsx"), source).is_ok());
  EXPECT_EQ(stored_part(path("out.xlsx"), "xl/_rels/workbook.xml.rels"), rels);
  EXPECT_EQ(stored_part(path("out.xlsx"), "[Content_Types].xml"), types);
  // The chain part itself is left out of the output.
  EXPECT_EQ(stored_part(path("out.xlsx"), "xl/calcChain.xml"), std::nullopt);
}

// With a source the export takes the rewrite path, so a destination in a missing folder fails with
// the rewrite's text and the system's cause, error 2.
TEST_F(XlsxExport, SaveIntoAMissingFolderFailsWithTheRewriteText) {
  const std::string source = make_source("book.xlsx", 1);
  const Status status = run({sheet("Data", {{"id", "name"}, {"5", "n1"}})}, path("no/such/out.xlsx"), source);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Failed to save modified Excel to " + path("no/such/out.xlsx") +
                                  ": No such file or directory (os error 2)");
}

// The uncompressed size of `part` in the package at `file`.
std::uint64_t part_size(const std::string& file, const char* part) {
  // Gives 0 when the file is no package or the part is missing.
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return 0;
  zip_stat_t stat;
  const bool found = zip_stat(archive, part, 0, &stat) == 0;
  zip_discard(archive);
  return found ? stat.size : 0;
}

TEST_F(XlsxExport, AFailedWriteNamesTheSystemsCause) {
  std::vector<std::vector<std::string>> rows = {{"n", "text"}};
  // 20,000 rows of number and text make a worksheet part that compresses well.
  for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i * 7), "row " + std::to_string(i)});
  const std::vector<MultiSheetData> sheets = {sheet("S", rows)};

  // The plain write first: its worksheet part gives the limits below.
  ASSERT_TRUE(run(sheets, path("plain.xlsx")).is_ok());
  const std::uint64_t zipped = fs::file_size(path("plain.xlsx"));
  const std::uint64_t worksheet = part_size(path("plain.xlsx"), "xl/worksheets/sheet1.xml");
  // The worksheet XML must be more than twice the whole zipped file, so the limits below fall
  // between the sizes involved.
  ASSERT_LT(zipped * 2, worksheet);
  fs::remove(path("plain.xlsx"));

  // A full device fails while the zip is written.
  EXPECT_EQ(run(sheets, "/dev/full").message(), "No space left on device (os error 28)");
  EXPECT_TRUE(run(sheets, "/dev/null").is_ok());

  // Under a file size limit: the worksheet's compressed rows, kept in a
  // temporary file until the worksheet is complete, do not fit, or they fit
  // but the package written from them does not.
  const struct {
    const char* label;
    std::uint64_t limit;
    std::string failure;
  } cases[] = {
      {"temporary rows cut short", 4096, "I/O error: File too large (os error 27)"},
      {"package cut short", zipped - 1, "File too large (os error 27)"},
  };
  // 4,096 bytes is too little even for the temporary rows; zipped - 1 lets them fit but leaves the
  // package one byte short.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const auto failure = testing::text_from_child([&] {
      // SIGXFSZ is ignored so that passing the limit makes the write fail with error 27 instead of
      // ending the process.
      std::signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit both at the case's size; the run's text is handed back and compared.
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file size limit");
      return run(sheets, destination).message();
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.failure);
    // The failed write leaves the earlier file as it was and no temporary file behind.
    EXPECT_EQ(read_bytes(destination), "earlier");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"out.xlsx"});
  }
}

TEST_F(XlsxExport, AFailedRewriteNamesTheSystemsCause) {
  const std::string source = make_source("book.xlsx", 1);
  std::vector<std::vector<std::string>> rows = {{"id", "name"}};
  for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i * 13)});
  // The copy of the source fits under the limit, the rewritten package does not.
  const std::uint64_t limit = fs::file_size(source) + 4096;
  const auto failure = testing::text_from_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit file_size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) throw std::runtime_error("no file size limit");
    return run({sheet("Data", rows)}, path("out.xlsx"), source).message();
  });
  ASSERT_TRUE(failure.has_value());
  // The failure carries the rewrite's own text with the system's cause, error 27.
  EXPECT_EQ(*failure, "Failed to save modified Excel to " + path("out.xlsx") + ": File too large (os error 27)");
  // Only the source remains: no out.xlsx and no temporary file.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"book.xlsx"});
}

}  // namespace
}  // namespace qv
