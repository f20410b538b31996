// Writes the ODS and DBF fixtures into a folder for the checks with real
// readers (check_odsdbf_readers.py): odsdbf_fixture_files <folder>.
#include <cstdio>
#include <string>

#include "odsdbf_run.h"

namespace {

using qv::testing::odsdbf_sheet;
using qv::testing::OdsDbf;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

bool write(OdsDbf format, const std::vector<qv::MultiSheetData>& sheets, const std::string& path,
           const std::vector<std::uint64_t>& columns = {}, const qv::ExportOptions& options = {}) {
  qv::testing::CaptureSink sink;
  qv::Status status = qv::testing::run_odsdbf_writer(format, sheets, path, sink, columns, options);
  if (!status) std::fprintf(stderr, "%s: %s\n", path.c_str(), status.message().c_str());
  return status.is_ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: odsdbf_fixture_files <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;

  // Numbers and texts, white space and line breaks, non-ASCII text, an empty
  // sheet and a repeated sheet name.
  ok &= write(OdsDbf::Ods,
              {odsdbf_sheet("Zahlen & Text", {{"Name", "Value", "Note"},
                                              {"3", "2.50", "-1e-3"},
                                              {"0012", "1,5", ""},
                                              {"Björn 日本語 😀", "  two  spaces", "tab\there"},
                                              {"line one\nline two", "inf", "NaN"},
                                              {"<a&b>", "1e999", "+7"},
                                              {"a\r\nb", "c\rd", "end"}}),
               odsdbf_sheet("Empty", {}), odsdbf_sheet("Dup", {{"x"}}), odsdbf_sheet("Dup", {{"y"}})},
              folder + "/mixed.ods");
  // Chosen columns in the page's order; a sheet whose rows are all dropped.
  qv::ExportOptions no_header;
  no_header.includeHeader = false;
  ok &= write(OdsDbf::Ods,
              {odsdbf_sheet("Picked", {{"h0", "h1", "h2", "h3"}, {"a", "b", "c", "d"}, {"1", "2", "3", "4"}}),
               odsdbf_sheet("Dropped", {{"h0", "h1", "h2", "h3"}, {" ", "\t"}})},
              folder + "/columns.ods", {3, 1}, no_header);
  // Many sheets.
  std::vector<qv::MultiSheetData> many;
  for (int i = 0; i < 40; ++i) {
    many.push_back(odsdbf_sheet("S" + std::to_string(i), {{"k", "v"}, {"row", std::to_string(i)}}));
  }
  ok &= write(OdsDbf::Ods, many, folder + "/many.ods");

  // Two sheets of 2 and 5 cells into one table; a 300-byte cell, a column of
  // two-byte characters, an all-empty column and a cut inside a character.
  ok &= write(OdsDbf::Dbf,
              {odsdbf_sheet("First", {{"h1", "h2"}, {"a", "b"}}),
               odsdbf_sheet("Second", {{"c0", "c1", "c2", "", "c4"},
                                       {repeat("x", 300), repeat("é", 100), "日本語", "", "z"},
                                       {repeat("é", 200), "", "", "", ""}})},
              folder + "/mixed.dbf");
  // Chosen columns; the header row is an ordinary record.
  ok &= write(OdsDbf::Dbf, {odsdbf_sheet("Picked", {{"h0", "h1", "h2"}, {"a", "b", "c"}})}, folder + "/columns.dbf",
              {2, 0});
  return ok ? 0 : 1;
}
