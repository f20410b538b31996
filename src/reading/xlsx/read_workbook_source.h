// Reads every sheet of an XLSX workbook, in workbook order, through a row handler.
#pragma once

#include <string>

#include "reading/read_source_rows.h"

namespace qv {

// `styled` may be null: then `plain` receives the rows and no styles are read.
Status read_workbook_source(const std::string& path, WorkbookCellConverter convert, const FilledRowHandler* plain,
                            const StyledRowHandler* styled);

}  // namespace qv
