#include "loading/sheet_events.h"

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

std::string text_payload(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace qv
