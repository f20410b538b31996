// Encoder of a whole Arrow IPC file (Feather version 2) from one table: the
// magic "ARROW1", the schema message, one record batch message holding every
// row, the end-of-stream marker and the footer that indexes them. Metadata
// version 5, little-endian, buffers padded to 8 bytes, no compression.
// Column types: Utf8 (32-bit offsets), Int64 (signed), Float64, Boolean and
// Null; every field is nullable.
#pragma once

#include <string>

#include "core/result.h"
#include "formats/arrow_table.h"

namespace qv {

// Appends the file's bytes to `out` (positions inside the file count from
// the size `out` has on entry). Fails, leaving `out` as it was, when a text
// column holds more bytes than 32-bit offsets can address.
Status append_arrow_ipc_file(std::string& out, const ArrowTable& table);

}  // namespace qv
