// Which cells of a rewritten workbook the page restyled. The page receives
// every cell's style as the reader makes it of the cell's format (a close
// picture: a patterned fill shows as its colour, an indexed colour as its
// RGB) and sends it back with the user's changes. A cell whose style is still
// the one the page received keeps its format exactly; a cell the user
// restyled gets a format built on its own, changed only in what the user
// changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "reading/xlsx/styles_table.h"
#include "xlsx/rewrite/xlsx_style_table.h"

namespace qv::xlsx {

class CellRestyle {
 public:
  // `styles_part` is the text of the workbook's styles part (none without
  // one); `table` the formats the rewrite writes, which must outlive this.
  CellRestyle(StyleTable& table, std::optional<std::string_view> styles_part);

  // The format of a cell whose format is `format` and whose page style is
  // `page_style`: `format` itself unless the user restyled the cell.
  std::uint32_t format_for(std::uint32_t format, const nlohmann::json& page_style);

 private:
  const nlohmann::json& shown(std::uint32_t format);

  StyleTable& table_;
  StylesTable reader_styles_;
  std::unordered_map<std::uint32_t, nlohmann::json> shown_;
};

}  // namespace qv::xlsx
