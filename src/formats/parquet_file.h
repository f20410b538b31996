// Encoder of a whole Apache Parquet file from one table: row groups of up to
// 1,048,576 rows, one column chunk per column in each, data pages in PLAIN encoding without compression,
// every column optional (definition levels mark the nulls), and the file's
// metadata in the Thrift compact protocol. Column types: Utf8 as BYTE_ARRAY
// annotated as a string, Int64 as INT64, Float64 as DOUBLE, Boolean as
// BOOLEAN, Null as INT32 annotated as the null type, every value null. The
// key-value metadata holds the Arrow schema under "ARROW:schema" (the IPC
// schema message, base64), which Arrow readers take the column types from.
// A table without columns gets one Null column named "col0", since a file
// needs one.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "formats/arrow_table.h"
#include "formats/columnar_table.h"

namespace qv {

// Name of the schema's root element.
inline constexpr const char* kParquetRootName = "arrow_schema";
// The file's created_by field.
inline constexpr const char* kParquetCreatedBy = "Quorvix Vantorel";
inline constexpr const char* kParquetArrowSchemaKey = "ARROW:schema";
// Rows of a row group at most.
inline constexpr std::uint64_t kParquetRowGroupRows = std::uint64_t{1} << 20;

// Writes the whole file of a finished table to `sink`. Column chunks are
// encoded on `workers` threads (1: the calling thread alone) and written in
// order; the bytes are the same whatever their number. Fails when a page
// does not fit the format's 32-bit sizes.
Status write_parquet_file(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers);

// Appends the file's bytes to `out` (positions inside the file count from
// the size `out` has on entry). Fails, leaving `out` as it was, when a value
// or a page does not fit the format's 32-bit sizes.
Status append_parquet_file(std::string& out, const ArrowTable& table);

}  // namespace qv
