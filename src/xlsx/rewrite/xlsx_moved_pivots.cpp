#include "xlsx/rewrite/xlsx_moved_pivots.h"

#include <optional>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

// The new ends of positions first..last of an axis when they all stay, next
// to each other; none when an insert or delete falls between them or takes them.
std::optional<std::pair<std::uint32_t, std::uint32_t>> moved_whole(const AxisMoves& axis, std::uint32_t first,
                                                                   std::uint32_t last) {
  const auto to_first = axis.position(first), to_last = axis.position(last);
  if (!to_first || !to_last || *to_last - *to_first != last - first) return std::nullopt;
  return std::make_pair(*to_first, *to_last);
}

}  // namespace

Result<std::string> move_pivot_table_location(std::string_view text, const ReferenceMoves& moves,
                                              std::string_view sheet) {
  const SheetMoves* own = moves.of(sheet);
  if (own == nullptr) return std::string(text);
  std::string pivot_name;
  std::optional<std::string> failure;
  std::string moved = edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>&) -> XmlTagEdit {
    if (tag.local == "pivotTableDefinition") {
      if (const std::string* name = tag.attribute("name")) pivot_name = *name;
      return {};
    }
    if (tag.local != "location") return {};
    const std::string* ref = tag.attribute("ref");
    const auto range = ref ? parse_cell_range(*ref) : std::nullopt;
    if (!range) return {};
    const auto rows = moved_whole(own->rows, range->first.row, range->second.row);
    const auto columns = moved_whole(own->columns, range->first.column, range->second.column);
    if (!rows || !columns) {
      failure = pivot_table_cut_text(pivot_name, *ref, sheet, false);
      return {};
    }
    // A sort moves whole rows of the sheet: none may leave or enter the pivot's.
    for (const auto& [from, to] : own->cell_rows) {
      if ((from >= range->first.row && from <= range->second.row) ||
          (to >= range->first.row && to <= range->second.row)) {
        failure = pivot_table_cut_text(pivot_name, *ref, sheet, true);
        return {};
      }
    }
    const std::string place = cell_address_text({rows->first, columns->first}) + ":" +
                              cell_address_text({rows->second, columns->second});
    if (place == *ref) return {};
    XmlTagEdit edit;
    edit.attributes.emplace_back("ref", place);
    return edit;
  });
  if (failure) return Result<std::string>::failure(*failure);
  return moved;
}

std::string move_pivot_cache_source(std::string_view text, const ReferenceMoves& moves) {
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>&) -> XmlTagEdit {
    if (tag.local != "worksheetSource" && tag.local != "rangeSet") return {};
    const std::string* ref = tag.attribute("ref");
    const std::string* sheet = tag.attribute("sheet");
    // A relationship id names another workbook.
    if (ref == nullptr || sheet == nullptr || tag.attribute("id") != nullptr || moves.of(*sheet) == nullptr) return {};
    const auto moved = moves.range(*ref, *sheet);
    // A source whose cells were all deleted is left for the spreadsheet to
    // report when it refreshes the cache.
    if (!moved || *moved == *ref) return {};
    XmlTagEdit edit;
    edit.attributes.emplace_back("ref", *moved);
    return edit;
  });
}

}  // namespace qv::xlsx
