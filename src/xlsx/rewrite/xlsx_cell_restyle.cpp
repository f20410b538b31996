/*
 * Decides whether the page changed a cell's style. The style shown for a format is computed once
 * and cached: the first lookup loads the reader's styles through the callback, and each format is
 * turned into JSON on first request. format_for keeps the format when the page's style matches.
 * Otherwise StyleTable::apply builds a new format from the difference.
 */
#include "xlsx/rewrite/xlsx_cell_restyle.h"

namespace qv::xlsx {

CellRestyle::CellRestyle(StyleTable& table, std::function<StylesTable()> shown_styles)
    : table_(table), shown_styles_(std::move(shown_styles)) {}

const nlohmann::json& CellRestyle::shown(std::uint32_t format) {
  auto found = shown_.find(format);
  if (found != shown_.end()) return found->second;
  if (!reader_styles_) reader_styles_.emplace(shown_styles_());
  found = shown_.emplace(format, cell_style_json_value(reader_styles_->style(format))).first;
  return found->second;
}

std::uint32_t CellRestyle::format_for(std::uint32_t format, const nlohmann::json& page_style) {
  // A page style that is not an object compares as an empty style.
  static const nlohmann::json kNoStyle = nlohmann::json::object();
  const nlohmann::json& page = page_style.is_object() ? page_style : kNoStyle;
  const nlohmann::json& received = shown(format);
  if (page == received) return format;
  return table_.apply(format, style_change_between(received, page));
}

}  // namespace qv::xlsx
