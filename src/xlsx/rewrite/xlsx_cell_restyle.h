// Which cells of a rewritten workbook the page restyled. The page receives
// every cell's style as the reader makes it of the cell's format (a close
// picture: a patterned fill shows as its colour, an indexed colour as its
// RGB) and sends it back with the user's changes. A cell whose style is still
// the one the page received keeps its format exactly; a cell the user
// restyled gets a format built on its own, changed only in what the user
// changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "reading/xlsx/styles_table.h"
#include "xlsx/rewrite/xlsx_style_table.h"

namespace qv::xlsx {

class CellRestyle {
 public:
  // `shown_styles` reads the styles the loader showed the page (as the
  // loader reads them, without holding the part), called once a cell's
  // style is first compared; `table` holds the formats the rewrite writes
  // and must outlive this.
  CellRestyle(StyleTable& table, std::function<StylesTable()> shown_styles);

  // The format of a cell whose format is `format` and whose page style is
  // `page_style`: `format` itself unless the user restyled the cell.
  std::uint32_t format_for(std::uint32_t format, const nlohmann::json& page_style);

 private:
  const nlohmann::json& shown(std::uint32_t format);

  StyleTable& table_;
  std::function<StylesTable()> shown_styles_;
  std::optional<StylesTable> reader_styles_;
  std::unordered_map<std::uint32_t, nlohmann::json> shown_;
};

}  // namespace qv::xlsx
