// A small two-sheet export request holding what the text formats must carry
// through: delimiters, quotes, line breaks, markup characters, empty cells,
// an all-blank row, non-ASCII text (also outside the BMP) and cell styles.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"

namespace qv::testing {

inline std::vector<MultiSheetData> fixture_sheets() {
  MultiSheetData people;
  people.name = "People & <Co> \"1\"";
  people.is_active = true;
  people.rows = {
      {"Name", "City, Country", "Note"},
      {"Ann \"Q\" O'Neil", "Oslo", "line one\nline two"},
      {"Björn", "Zürich, CH", ""},
      {" ", "\t", ""},
      {"日本語", "a<b&c>", "tab\there {x} \\ y"},
      {"Emoji 😀", "", "last"},
  };
  using nlohmann::json;
  people.cellStyles = std::vector<std::vector<json>>{
      {json{{"fontWeight", "bold"}}, json{{"fontWeight", "bold"}, {"fontStyle", "italic"}}, nullptr},
      {json{{"color", "#ff0000"}, {"backgroundColor", "transparent"}}, json::object(),
       json{{"fontSize", 12}, {"border", "thin"}, {"borderTop", "thin"}}},
      {json{{"fontStyle", "italic"}, {"backgroundColor", "#1e293b"}}, json{{"fontFamily", "Noto \"Sans\" <x>"}},
       json{{"fontSize", "14px"}, {"textAlign", "center"}}},
  };

  MultiSheetData second;
  second.name = "Sales Q1-2024";
  second.rows = {{"Key", "Value"}, {"k1", "v1"}, {"k1", "v1"}};
  return {people, second};
}

}  // namespace qv::testing
