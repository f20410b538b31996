// Builds small XLSX packages for tests: named parts with hand-written XML,
// zipped with libzip, so each test shows exactly the markup it reads.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes `parts` as a ZIP package at `path` (deflated).
void write_package(const std::string& path, const Parts& parts);

struct SheetPart {
  std::string name;
  std::string sheet_data;   // the inside of <sheetData>, or a whole part when `whole_part` is set
  std::string state;        // "", "hidden", "veryHidden"
  bool whole_part = false;
};

// A complete workbook: content types, relationships, workbook.xml, one
// worksheet part per sheet, and optional shared strings and styles parts.
Parts workbook_parts(const std::vector<SheetPart>& sheets, const std::vector<std::string>& shared_strings = {},
                     const std::string& styles_xml = "");

// <si><t>text</t></si> items joined into a sharedStrings part.
std::string shared_strings_xml(const std::vector<std::string>& items);

// A unique path under the test's temporary folder.
std::string temp_path(const std::string& name);

// Writes `bytes` to `path`.
void write_file(const std::string& path, const std::string& bytes);

}  // namespace qv::testing
