// The payloads of the loader's events, as compact JSON with their keys in
// the order the page reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kSheetMetaEvent = "sheet-meta";
inline constexpr std::string_view kSheetChunkEvent = "sheet-chunk";
inline constexpr std::string_view kFileDoneEvent = "file-done";
inline constexpr std::string_view kExcelErrorEvent = "excel-error";

// {"file_path":...,"sheet_name":...,"total_rows":n}
std::string sheet_meta_payload(std::string_view file_path, std::string_view sheet_name, std::uint64_t total_rows);

// {"file_path":...,"sheet_name":...,"data":<data_json>,"styles":<styles_json>,"is_last":true};
// `data_json` and `styles_json` are complete JSON texts (styles "null" for text sources).
std::string sheet_chunk_payload(std::string_view file_path, std::string_view sheet_name, std::string_view data_json,
                                std::string_view styles_json);

// A JSON string: the payload of "file-done" and "excel-error".
std::string text_payload(std::string_view text);

}  // namespace qv
