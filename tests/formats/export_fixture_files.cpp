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
  return 0;
}
