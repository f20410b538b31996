// Writes the test fixture in every text format into a folder, for the checks
// with real readers: export_fixture_files <folder>.
#include <cstdio>
#include <string>

#include "export/export_preview_sheets.h"
#include "support/capture_sink.h"
#include "support/fixture_sheets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_fixture_files <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const char* format : {"csv", "tsv", "txt", "json", "xml", "html", "md", "rtf", "sql", "vcard"}) {
    qv::testing::CaptureSink sink;
    const std::string path = folder + "/fixture." + (std::string(format) == "vcard" ? "vcf" : format);
    qv::Status status = qv::export_preview_sheets(sink, qv::testing::fixture_sheets(), path, format,
                                                  qv::ExportOptions{}, {}, std::nullopt);
    if (!status) {
      std::fprintf(stderr, "%s: %s\n", format, status.message().c_str());
      return 1;
    }
  }
  // Control characters that XML forbids, in a sheet name and in cells.
  for (const char* format : {"xml", "html"}) {
    qv::MultiSheetData sheet;
    sheet.name = "controls\x02";
    sheet.rows = {{"a\x01" "b", "\x0b\x1f", "tab\tend"}};
    qv::testing::CaptureSink sink;
    qv::Status status = qv::export_preview_sheets(sink, {sheet}, folder + "/controls." + format, format,
                                                  qv::ExportOptions{}, {}, std::nullopt);
    if (!status) return 1;
  }
  // A carriage return inside a cell.
  for (const char* format : {"xml", "html"}) {
    qv::MultiSheetData sheet;
    sheet.name = "breaks";
    sheet.rows = {{"a\r\nb", "c"}};
    qv::testing::CaptureSink sink;
    qv::Status status = qv::export_preview_sheets(sink, {sheet}, folder + "/breaks." + format, format,
                                                  qv::ExportOptions{}, {}, std::nullopt);
    if (!status) return 1;
  }
  // SQL: an empty header row, a cell holding NUL, and a sheet whose only row is empty.
  {
    qv::MultiSheetData edges;
    edges.name = "Edges";
    edges.rows = {{}, {std::string("a\0b", 3), "c"}, {"d", "e"}};
    qv::MultiSheetData empty;
    empty.name = "Empty";
    empty.rows = {{}};
    qv::testing::CaptureSink sink;
    qv::Status status = qv::export_preview_sheets(sink, {edges, empty}, folder + "/edges.sql", "sql",
                                                  qv::ExportOptions{}, {}, std::nullopt);
    if (!status) return 1;
  }
  // RTF of three sheets, each a table of two rows.
  {
    std::vector<qv::MultiSheetData> sheets;
    for (const char* name : {"One", "Two", "Three"}) {
      qv::MultiSheetData sheet;
      sheet.name = name;
      sheet.rows = {{"h1", "h2"}, {std::string(name) + " a", "b"}};
      sheets.push_back(sheet);
    }
    qv::testing::CaptureSink sink;
    qv::Status status = qv::export_preview_sheets(sink, sheets, folder + "/three.rtf", "rtf", qv::ExportOptions{},
                                                  {}, std::nullopt);
    if (!status) return 1;
  }
  return 0;
}
