// Writes the benchmark's source files: a CSV and an XLSX of the same
// 1,000,000 × 20 cells (integers, floats, repeated texts held as shared
// strings, unique inline texts, booleans, dates, a few styled columns).
// Usage: make_bench_files OUT_DIR [ROWS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <zip.h>

namespace {

// A word's index here is also its index in the shared-string table written below, so a cell
// storing "3" in the sheet XML reads as kWords[3].
const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};
constexpr int kColumns = 20;

// One letter only, so this works for c below 26. The 20 columns give A to T, which matches the
// dimension written in main.
std::string column_name(int c) { return std::string(1, static_cast<char>('A' + c)); }

// The value of cell (r, c) as CSV text and as worksheet XML.
void cell(long r, int c, std::string& csv, std::string& xml) {
  // Builds the cell reference from a 1-based row, so r=0, c=2 gives "C1". The kind of cell depends
  // on c % 10, so columns 0 and 10 are the same kind.
  const std::string ref = column_name(c) + std::to_string(r + 1);
  char number[64];
  switch (c % 10) {
    case 0:
      csv += std::to_string(r);
      xml += "<c r=\"" + ref + "\"><v>" + std::to_string(r) + "</v></c>";
      break;
    case 1:
    case 5:
      // For r=2, c=1 this gives 2*1.37+1 = 3.74. The CSV and the XML carry the same text, and the
      // XML uses style 1.
      std::snprintf(number, sizeof number, "%.6g", (r % 100000) * 1.37 + c);
      csv += number;
      xml += "<c r=\"" + ref + "\" s=\"1\"><v>" + number + "</v></c>";
      break;
    case 2:
    case 6: {
      // For r=1, c=2 this gives (7+2) % 10 = 9, so the CSV gets "juliet" and the XML gets the
      // shared-string index 9.
      const int word = static_cast<int>((r * 7 + c) % 10);
      csv += kWords[word];
      xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(word) + "</v></c>";
      break;
    }
    case 3: {
      // Unique per cell, so it is stored inline rather than in the shared-string table. For r=0,
      // c=3 it is "item-3".
      const std::string text = "item-" + std::to_string(r * 31 + c);
      csv += text;
      xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
      break;
    }
    case 4:
      // Every third row is true. The CSV carries the word, and the XML carries 1 or 0 under t="b".
      csv += (r % 3 == 0) ? "true" : "false";
      xml += "<c r=\"" + ref + "\" t=\"b\"><v>" + std::string(r % 3 == 0 ? "1" : "0") + "</v></c>";
      break;
    case 7:
      // Serial numbers from 40000 to 48999 under style 2, whose number format is yyyy-mm-dd. The
      // CSV holds only the bare number.
      csv += std::to_string(40000 + r % 9000);
      xml += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(40000 + r % 9000) + "</v></c>";
      break;
    case 8:
      // For r=12345 this gives "2345.45". It is an unstyled number.
      std::snprintf(number, sizeof number, "%ld.%02ld", r % 5000, r % 100);
      csv += number;
      xml += "<c r=\"" + ref + "\"><v>" + number + "</v></c>";
      break;
    default:
      // Covers c % 10 == 9: the negative integer -3r under style 3, which has a thin bottom border
      // and right alignment.
      csv += std::to_string(-r * 3);
      xml += "<c r=\"" + ref + "\" s=\"3\"><v>" + std::to_string(-r * 3) + "</v></c>";
      break;
  }
}

// The s attributes in cell() index the cellXfs entries 0 to 3 in order, so reordering them changes
// the style each column gets.
const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>
<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font><font><b/><sz val="11"/><color rgb="FFFF0000"/><name val="Calibri"/></font></fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>
<borders count="2"><border/><border><bottom style="thin"/></border></borders>
<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="2" fontId="1" fillId="0" borderId="0"/><xf numFmtId="164" fontId="0" fillId="2" borderId="0"/><xf numFmtId="0" fontId="0" fillId="0" borderId="1"><alignment horizontal="right"/></xf></cellXfs>
</styleSheet>)";

// Copies the text into a malloc'd buffer and passes ownership to libzip (freep = 1), so the string
// need not outlive the call. Failures go unchecked.
void add_text(zip_t* archive, const char* name, const std::string& text) {
  void* copy = std::malloc(text.size());
  std::memcpy(copy, text.data(), text.size());
  zip_file_add(archive, name, zip_source_buffer(archive, copy, text.size(), 1), ZIP_FL_OVERWRITE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_bench_files OUT_DIR [ROWS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Any row count can be passed; the header comment's 1,000,000 is only the default.
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  std::filesystem::create_directories(folder);
  const std::string csv_path = (folder / "bench.csv").string();
  const std::string sheet_path = (folder / "sheet1.xml").string();
  FILE* csv_file = std::fopen(csv_path.c_str(), "wb");
  FILE* sheet_file = std::fopen(sheet_path.c_str(), "wb");
  if (csv_file == nullptr || sheet_file == nullptr) return 1;
  // The sheet XML goes to a temporary file one row at a time, so neither output is ever held whole
  // in memory.
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">", sheet_file);
  std::fprintf(sheet_file, "<dimension ref=\"A1:T%ld\"/><sheetData>", rows);
  std::string csv, xml;
  for (long r = 0; r < rows; ++r) {
    csv.clear();
    // Both row strings are reused across rows: csv is cleared, and xml is reassigned starting with
    // the row element.
    xml = "<row r=\"" + std::to_string(r + 1) + "\" spans=\"1:20\">";
    for (int c = 0; c < kColumns; ++c) {
      if (c > 0) csv += ',';
      cell(r, c, csv, xml);
    }
    csv += '\n';
    xml += "</row>";
    std::fwrite(csv.data(), 1, csv.size(), csv_file);
    std::fwrite(xml.data(), 1, xml.size(), sheet_file);
  }
  std::fputs("</sheetData></worksheet>", sheet_file);
  std::fclose(csv_file);
  std::fclose(sheet_file);

  // count and uniqueCount are 10, which matches kWords, and the entries follow kWords' order so
  // the stored indices resolve correctly.
  std::string strings = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="10" uniqueCount="10">)";
  for (const char* word : kWords) strings += std::string("<si><t>") + word + "</t></si>";
  strings += "</sst>";

  const std::string xlsx_path = (folder / "bench.xlsx").string();
  int error = 0;
  zip_t* archive = zip_open(xlsx_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return 1;
  add_text(archive, "[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)");
  add_text(archive, "_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  add_text(archive, "xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Bench" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  add_text(archive, "xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
  add_text(archive, "xl/sharedStrings.xml", strings);
  add_text(archive, "xl/styles.xml", kStyles);
  // zip_source_file reads the temporary sheet only when the archive is closed, so the file has to
  // stay on disk until zip_close returns.
  zip_file_add(archive, "xl/worksheets/sheet1.xml", zip_source_file(archive, sheet_path.c_str(), 0, -1), ZIP_FL_OVERWRITE);
  if (zip_close(archive) != 0) return 1;
  // Deleted only after a successful close; on failure the program returns early and leaves
  // sheet1.xml in place.
  std::filesystem::remove(sheet_path);
  std::printf("%s\n%s\n", csv_path.c_str(), xlsx_path.c_str());
  return 0;
}
