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

std::string sheet_chunk_payload(std::string_view file_path, std::string_view sheet_name, std::string_view data_json,
                                std::string_view styles_json) {
  JsonWriter json;
  json.begin_object();
  json.key("file_path").string(file_path);
  json.key("sheet_name").string(sheet_name);
  json.key("data").raw(data_json);
  json.key("styles").raw(styles_json);
  json.key("is_last").boolean(true);
  json.end_object();
  return json.take();
}

std::string text_payload(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace qv
