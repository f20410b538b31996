// One streaming pass over a worksheet's XML that finds what the rewrite needs
// before it parses anything into a tree: the used range, where each row
// starts in the text, and the rows that shared formulas reach. A long
// worksheet's rows are read in pieces on several threads and the pieces'
// findings joined in order; when a piece cannot be read alone the whole text
// is read in one pass. Worksheets with a DOCTYPE are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/used_range.h"

namespace qv::xlsx {

struct RowStart {
  std::uint32_t row = 0;    // from 1
  std::size_t offset = 0;   // byte offset of the row's start tag
};

struct SharedFormulaReach {
  std::uint32_t master_row = 0;  // the row of the cell that holds the formula text
  std::uint32_t last_row = 0;    // the last row of the cells sharing it
  std::string group;             // the group's "si" number
};

struct WorksheetScan {
  UsedRange used_range;
  std::vector<RowStart> rows;  // in document order
  std::vector<SharedFormulaReach> shared_formulas;
  std::string root_name;        // "worksheet", with its prefix if any
  std::string sheet_data_name;  // "sheetData", likewise
  std::size_t sheet_data_end = 0;  // byte offset of sheetData's end tag (of its tag when it is empty)
};

// A cell has a value when it holds a number, boolean, error or a non-empty
// text (a shared string that is empty counts as no value), as the reader
// that loaded the sheet for the page counts it.
Result<WorksheetScan> scan_worksheet(std::string_view text, const SharedStrings& shared_strings);

}  // namespace qv::xlsx
