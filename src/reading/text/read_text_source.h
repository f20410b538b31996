// Reads a delimited text file as the one sheet "Data", a row per record.
#pragma once

#include <string>

#include "reading/read_source_rows.h"

namespace qv {

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        const RowHandler& handler);

}  // namespace qv
