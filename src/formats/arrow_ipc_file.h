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
#include "formats/columnar_table.h"

namespace qv {

// Writes the whole file of a finished table to `sink`. The body's buffers
// are laid out in stretches of rows on `workers` threads (1: the calling
// thread alone) and written in order; the bytes are the same whatever their
// number. Fails before writing anything when a text column holds more bytes
// than 32-bit offsets can address.
Status write_arrow_ipc_file(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers);

// The schema of `fields` as one encapsulated IPC message (continuation
// marker, length, metadata padded to 8 bytes), as Parquet files carry it.
std::string arrow_schema_message(const std::vector<ColumnarField>& fields);

// Appends the file's bytes to `out` (positions inside the file count from
// the size `out` has on entry). Fails, leaving `out` as it was, when a text
// column holds more bytes than 32-bit offsets can address.
Status append_arrow_ipc_file(std::string& out, const ArrowTable& table);

}  // namespace qv
