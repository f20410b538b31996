// The cell formats of a source workbook, and new formats made for cells that
// the page restyled. A cell's format is never edited, since other cells share
// it: the format is cloned (with its font when the font changes), the clone
// changed, and equal changes of equal formats share one clone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/result.h"
#include "xlsx/xlsx_style_values.h"

namespace qv::xlsx {

// What a page CellStyle changes in a cell's format: a solid fill colour and a
// font colour when given, bold and italic when set, the horizontal alignment
// when given. Other CellStyle keys are not applied to a rewritten workbook.
struct StyleChange {
  std::optional<std::uint32_t> fill_rgb;  // 0xRRGGBB
  std::optional<std::uint32_t> font_rgb;
  std::optional<bool> bold;
  std::optional<bool> italic;
  HorizontalAlign align = HorizontalAlign::Unset;
  bool changes_font() const { return font_rgb || bold || italic; }
  bool changes_nothing() const { return !fill_rgb && !changes_font() && align == HorizontalAlign::Unset; }
  auto operator<=>(const StyleChange&) const = default;
};

// backgroundColor (a colour text other than "transparent"), color (a colour
// text), fontWeight ("bold" turns bold on, anything else or nothing off),
// fontStyle (the same for "italic"), textAlign ("right", "center", any other
// text left).
StyleChange style_change_from_cell_style(const nlohmann::json& style);

// What the page changed of a cell's style: `shown` is the style the page
// received for the cell (as the reader makes it of the cell's format) and
// `page` the one it sends back. Only the keys whose values differ are read,
// by the rules above, so a cell keeps everything of its format that the page
// only showed (a patterned fill, an indexed or themed colour, its font).
StyleChange style_change_between(const nlohmann::json& shown, const nlohmann::json& page);

class StyleTable {
 public:
  // Parses the styles part. Failure: the part is not readable.
  static Result<StyleTable> parse(std::string_view part_text);
  // The styles part that `read_part` gives (its text, or why it cannot be
  // read), read and parsed only once a change needs its formats: an export
  // that restyles no cell never holds a styles part, however many formats
  // it holds. `part_name` names it in a refusal of its tree's size.
  static StyleTable of_part(std::function<Result<std::string>()> read_part, std::string part_name = {});
  // A workbook without a styles part: the table holds the formats of a new
  // workbook's styles part (one default font, fill, border and format), to
  // be added to the package when a cell is restyled.
  static StyleTable empty();

  // The format index for a cell whose format is `format_index` after
  // `change`; the same index when the change alters nothing.
  std::uint32_t apply(std::uint32_t format_index, const StyleChange& change);

  bool changed() const { return changed_; }
  std::string serialize() const;

  // Why the styles part could not be read or parsed when a change needed
  // its formats; the change was then not made.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  StyleTable() = default;
  // Reads and parses of_part's part when it is not parsed yet; false when it
  // cannot be (failure() tells why).
  bool ensure_parsed();
  void index_lists();
  pugi::xml_node font_of(pugi::xml_node format) const;
  bool alters(pugi::xml_node format, const StyleChange& change) const;
  std::uint32_t font_for(pugi::xml_node format, const StyleChange& change);
  std::uint32_t fill_for(std::uint32_t rgb);
  pugi::xml_node list(const char* name, const char* before_names[]);

  std::shared_ptr<pugi::xml_document> document_;
  std::string prefix_;
  pugi::xml_node fonts_, fills_, formats_;
  std::vector<pugi::xml_node> font_nodes_, fill_nodes_, format_nodes_;
  std::map<std::pair<std::uint32_t, StyleChange>, std::uint32_t> clones_;
  std::map<std::tuple<std::int64_t, std::optional<bool>, std::optional<bool>, std::optional<std::uint32_t>>, std::uint32_t>
      fonts_made_;
  std::map<std::uint32_t, std::uint32_t> fills_made_;
  bool changed_ = false;
  std::function<Result<std::string>()> read_part_;  // of_part's part
  std::string part_name_;
  std::optional<std::string> failure_;
};

}  // namespace qv::xlsx
