// Reads a delimited text file as the one sheet "Data", a row per record.
#pragma once

#include <cstddef>
#include <string>

#include "reading/read_source_rows.h"

namespace qv {

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        const RowHandler& handler, const TextReadPlan& plan = {});
// The same, a piece of rows at a time (RowPieceHandler); a small file is read
// on the calling thread, `piece_rows` rows to a piece.
Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        RowPieceHandler& handler, std::size_t piece_rows, const TextReadPlan& plan);

}  // namespace qv
