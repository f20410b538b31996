// A grid of texts as one worksheet "Sheet1" of a new workbook: the text at
// data[r][c] goes into row r, column c as a text cell without a format (texts
// that look like numbers or formulas stay texts); an empty text leaves its
// cell empty. Nothing else is set: no widths, no frozen panes.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace qv::xlsx {

// The whole grid is checked against the worksheet's limits first, so a
// refused grid (a text of xlsx_limits.h) touches nothing at `path`. The
// workbook is written to a temporary file beside `path` that is renamed into
// place once it is complete: a failed save keeps an earlier file as it was.
// The folder is not created; a missing one fails with the I/O error's text.
Status write_text_grid_workbook(const std::vector<std::vector<std::string>>& data, const std::string& path);

}  // namespace qv::xlsx
