// The payloads of the loader's events, as compact JSON with their keys in
// the order the page reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cell_value.h"

namespace qv {

inline constexpr std::string_view kSheetMetaEvent = "sheet-meta";
inline constexpr std::string_view kSheetChunkEvent = "sheet-chunk";
inline constexpr std::string_view kFileDoneEvent = "file-done";
inline constexpr std::string_view kExcelErrorEvent = "excel-error";

// {"file_path":...,"sheet_name":...,"total_rows":n}
std::string sheet_meta_payload(std::string_view file_path, std::string_view sheet_name, std::uint64_t total_rows);

// The payload of "sheet-chunk", {"file_path":...,"sheet_name":...,"data":[...],
// "styles":[...] or null,"is_last":true}, written in place: the text up to the value of "data",
// the separator before the value of "styles", and the end. A workbook's chunk also carries
// "fill_style" before "is_last": the style of the positions past the end of a style row (rows
// of "data" and "styles" end at their last value and their last other style; the page fills
// the rest up to the widest row with null and that style).
std::string sheet_chunk_payload_start(std::string_view file_path, std::string_view sheet_name);
inline constexpr std::string_view kChunkStylesKey = ",\"styles\":";
inline constexpr std::string_view kChunkFillStyleKey = ",\"fill_style\":";
inline constexpr std::string_view kChunkEnd = ",\"is_last\":true}";

// Appends one cell value of "data" as JSON (a number that is not finite as null).
void append_cell_json(std::string& out, const CellValue& value);

// A JSON string: the payload of "file-done" and "excel-error".
std::string text_payload(std::string_view text);

}  // namespace qv
