/*
 * Builds JSON text for sheet events: the meta payload through JsonWriter, the start of a chunk
 * payload, single cell values and a bare JSON string. The chunk start is left open after "data":
 * so that the rows and the closing brace can follow.
 */
#include "loading/sheet_events.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "core/json_writer.h"

namespace qv {

std::string sheet_meta_payload(std::string_view file_path, std::string_view sheet_name, std::uint64_t total_rows) {
  JsonWriter json;
  json.begin_object();
  json.key("file_path").string(file_path);
  json.key("sheet_name").string(sheet_name);
  json.key("total_rows").unsigned_integer(total_rows);
  json.end_object();
  return json.take();
}

std::string sheet_chunk_payload_start(std::string_view file_path, std::string_view sheet_name) {
  std::string out = "{\"file_path\":";
  append_json_string(out, file_path);
  out += ",\"sheet_name\":";
  append_json_string(out, sheet_name);
  out += ",\"data\":";
  return out;
}

// Every CellValue alternative becomes a JSON value. JSON has no NaN or Infinity, so non-finite
// doubles become null. Any alternative not named above goes to append_json_string as text.
void append_cell_json(std::string& out, const CellValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CellNull>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // 24 bytes hold any int64, which is at most 20 characters with its sign.
          char buffer[24];
          out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
        } else if constexpr (std::is_same_v<T, double>) {
          if (std::isfinite(v)) out += shortest_double_text(v);
          else out += "null";
        } else {
          append_json_string(out, v);
        }
      },
      value);
}

// Gives the quoted and escaped JSON string for a payload that is only text.
std::string text_payload(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace qv
