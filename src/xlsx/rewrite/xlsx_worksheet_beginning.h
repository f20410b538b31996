// The beginning of a large worksheet part, read without holding the whole
// part in memory: its used range over every row, and its text up to the
// last row the page can reach, closed as a worksheet of its own. A rewrite
// that only compares the page's cells with the worksheet's needs no more,
// and a worksheet the page did not change is then copied as it is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/used_range.h"
#include "reading/xlsx/zip_package.h"

namespace qv::xlsx {

struct WorksheetBeginning {
  UsedRange used_range;  // over the whole part, as the loader counts it
  // The part up to the first row past those asked for (or up to the end of
  // its rows, without what follows them), closed.
  std::string text;
};

// Reads the used range of the worksheet `part` (every byte of it, so its
// stored CRC-32 is checked too), then its text up to the rows `rows` rows
// from the used range's first row on, and at most up to the end of its rows. Nothing when that text would pass
// `text_limit` bytes: the part is then best read whole. Failures: the part
// is damaged or not readable XML.
Result<std::optional<WorksheetBeginning>> read_worksheet_beginning(const ZipPackage& package, const std::string& part,
                                                                   const SharedStrings& shared_strings,
                                                                   std::uint64_t rows, std::uint64_t text_limit);

}  // namespace qv::xlsx
