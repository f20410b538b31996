// Reads every sheet of an XLSX workbook, in workbook order, through a row handler.
#pragma once

#include <string>

#include "reading/read_source_rows.h"

namespace qv {

// `styled` may be null: then `plain` receives the rows and no styles are read.
// A sheet that cannot be read fails the reading with a text naming it (reader_texts::sheet_unreadable).
Status read_workbook_source(const std::string& path, const SourceReadOptions& options, const FilledRowHandler* plain,
                            const StyledRowHandler* styled);
// The same, a piece of rows at a time (no styles).
Status read_workbook_source(const std::string& path, const SourceReadOptions& options, RowPieceHandler& pieces);

}  // namespace qv
