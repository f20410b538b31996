#include "xlsx/rewrite/xlsx_moved_workbook.h"

#include <functional>
#include <vector>

#include "xlsx/rewrite/xlsx_moved_parts.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

Status move_workbook_addresses(const ZipPackage& package, const WorkbookParts& parts, const ReferenceMoves& moves,
                               const std::set<std::string>& rows_written, PackageEdits& edits) {
  std::set<std::string> charts;
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.part.empty()) continue;
    const std::string& sheet = entry.name;
    const bool moved_sheet = moves.of(sheet) != nullptr;
    if (entry.kind == SheetPartKind::Worksheet) {
      const bool written = rows_written.contains(sheet);
      if (Status status = edit_part_text(package, entry.part, edits, [&](const std::string& text) {
            return move_worksheet_addresses(text, moves, sheet, written);
          }, of_sheet(sheet));
          !status) {
        return status;
      }
    }
    for (const RelatedPart& related : related_parts(package, entry.part)) {
      Status status = Status::ok();
      if (moved_sheet && related.type == "comments") {
        status = edit_part_text(package, related.part, edits, [&](const std::string& text) { return move_notes(text, moves, sheet); }, of_sheet(sheet));
      } else if (moved_sheet && related.type == "vmlDrawing") {
        status = edit_part_text(package, related.part, edits,
                           [&](const std::string& text) { return move_note_shapes(text, moves, sheet); }, of_sheet(sheet));
      } else if (moved_sheet && related.type == "table") {
        // An inserted column's header cell, as the rewritten worksheet holds it.
        const MovedCellText header_text = [&](CellAddress cell) -> std::optional<std::string> {
          const auto written = edits.replaced.find(entry.part);
          if (written == edits.replaced.end()) return std::nullopt;
          return worksheet_cell_text(written->second, cell);
        };
        status = edit_part_text(package, related.part, edits,
                           [&](const std::string& text) { return move_table_addresses(text, moves, sheet, header_text); },
                           of_sheet(sheet));
      } else if (related.type == "drawing") {
        if (moved_sheet && entry.kind == SheetPartKind::Worksheet) {
          status = edit_part_text(package, related.part, edits,
                             [&](const std::string& text) { return move_drawing_anchors(text, moves, sheet); }, of_sheet(sheet));
        }
        for (const RelatedPart& drawn : related_parts(package, related.part)) {
          if (drawn.type == "chart") charts.insert(drawn.part);
        }
      }
      if (!status) return status;
    }
  }
  for (const std::string& chart : charts) {
    if (Status status = edit_part_text(package, chart, edits,
                                  [&](const std::string& text) { return move_chart_references(text, moves); });
        !status) {
      return status;
    }
  }
  return edit_part_text(package, parts.workbook_part, edits,
                   [&](const std::string& text) { return move_defined_names(text, moves); });
}

}  // namespace qv::xlsx
