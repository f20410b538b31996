// Encoder of a whole Apache Parquet file from one table: one row group, one
// column chunk per column, data pages in PLAIN encoding without compression,
// every column optional (definition levels mark the nulls), and the file's
// metadata in the Thrift compact protocol. Column types: Utf8 as BYTE_ARRAY
// annotated as a string, Int64 as INT64, Float64 as DOUBLE, Boolean as
// BOOLEAN, Null as INT32 with every value null. A table without columns
// gets one Null column named "col0", since a file needs one.
#pragma once

#include <string>

#include "core/result.h"
#include "formats/arrow_table.h"

namespace qv {

// Name of the schema's root element.
inline constexpr const char* kParquetRootName = "arrow_schema";
// The file's created_by field.
inline constexpr const char* kParquetCreatedBy = "Quorvix Vantorel";

// Appends the file's bytes to `out` (positions inside the file count from
// the size `out` has on entry). Fails, leaving `out` as it was, when a value
// or a page does not fit the format's 32-bit sizes.
Status append_parquet_file(std::string& out, const ArrowTable& table);

}  // namespace qv
