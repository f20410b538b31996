/*
 * Applies the row and column moves to every part of the package that holds cell addresses, putting
 * the rewritten texts into `edits`. For each sheet it edits the worksheet text first, then the
 * notes, note shapes, tables, pivot tables and drawings related to it, while gathering the pivot
 * cache and chart parts those lead to. Caches, including those the workbook part names, and charts
 * go into sets, so each is edited once after all sheets. The workbook's defined names are edited
 * last, and the first failing status is returned at once.
 */
#include "xlsx/rewrite/xlsx_moved_workbook.h"

#include <functional>
#include <vector>

#include "xlsx/rewrite/xlsx_moved_parts.h"
#include "xlsx/rewrite/xlsx_moved_pivots.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

Status move_workbook_addresses(const ZipPackage& package, const WorkbookParts& parts, const ReferenceMoves& moves,
                               const std::set<std::string>& rows_written, PackageEdits& edits) {
  std::set<std::string> charts, pivot_caches;
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.part.empty()) continue;
    const std::string& sheet = entry.name;
    // Parts that belong to one sheet change only when that sheet moved, but caches and charts are
    // still gathered from every sheet because they may read another sheet that moved.
    const bool moved_sheet = moves.of(sheet) != nullptr;
    if (entry.kind == SheetPartKind::Worksheet) {
      const bool written = rows_written.contains(sheet);
      // The worksheet is edited before the loop over its related parts, so a table's header lookup
      // can find the rewritten sheet.
      if (Status status = edit_part_text(package, entry.part, edits, [&](const std::string& text) {
            return move_worksheet_addresses(text, moves, sheet, written);
          }, of_sheet(sheet));
          !status) {
        return status;
      }
    }
    for (const RelatedPart& related :
         related_parts(package, entry.part, {"comments", "vmlDrawing", "table", "pivotTable", "drawing"})) {
      Status status = Status::ok();
      if (moved_sheet && related.type == "comments") {
        status = edit_part_text(package, related.part, edits, [&](const std::string& text) { return move_notes(text, moves, sheet); }, of_sheet(sheet));
      } else if (moved_sheet && related.type == "vmlDrawing") {
        status = edit_part_text(package, related.part, edits,
                           [&](const std::string& text) { return move_note_shapes(text, moves, sheet); }, of_sheet(sheet));
      } else if (moved_sheet && related.type == "table") {
        // An inserted column's header cell, as the rewritten worksheet holds it.
        const MovedCellText header_text = [&](CellAddress cell) -> std::optional<std::string> {
          // Header text comes from the worksheet's text as held in edits.replaced; with no entry
          // there, every header cell gives none.
          const auto written = edits.replaced.find(entry.part);
          if (written == edits.replaced.end()) return std::nullopt;
          return worksheet_cell_text(written->second, cell);
        };
        status = edit_part_text(package, related.part, edits,
                           [&](const std::string& text) { return move_table_addresses(text, moves, sheet, header_text, related.part); },
                           of_sheet(sheet));
      } else if (related.type == "pivotTable") {
        if (moved_sheet) {
          // The callback must return text, so a refused pivot hands its text back unchanged and
          // `placed` carries the refusal out; it replaces the status only when the edit itself
          // succeeded.
          Status placed = Status::ok();
          status = edit_part_text(package, related.part, edits, [&](const std::string& text) {
            auto moved = move_pivot_table_location(text, moves, sheet);
            if (!moved) {
              placed = moved.status();
              return text;
            }
            return moved.take();
          }, of_sheet(sheet));
          if (status) status = placed;
        }
        // Caches are gathered even from a sheet that did not move, since their source range may
        // read a sheet that did.
        for (const RelatedPart& cache : related_parts(package, related.part, {"pivotCacheDefinition"})) {
          if (cache.type == "pivotCacheDefinition") pivot_caches.insert(cache.part);
        }
      } else if (related.type == "drawing") {
        // Anchors are moved only in a worksheet's drawing, while charts are gathered from the
        // drawing of any sheet kind.
        if (moved_sheet && entry.kind == SheetPartKind::Worksheet) {
          status = edit_part_text(package, related.part, edits,
                             [&](const std::string& text) { return move_drawing_anchors(text, moves, sheet); }, of_sheet(sheet));
        }
        for (const RelatedPart& drawn : related_parts(package, related.part, {"chart"})) {
          if (drawn.type == "chart") charts.insert(drawn.part);
        }
      }
      if (!status) return status;
    }
  }
  for (const RelatedPart& related : related_parts(package, parts.workbook_part, {"pivotCacheDefinition"})) {
    if (related.type == "pivotCacheDefinition") pivot_caches.insert(related.part);
  }
  // A cache or chart shared by several sheets appears once in its set, so its text is moved once.
  for (const std::string& cache : pivot_caches) {
    if (Status status = edit_part_text(package, cache, edits,
                                       [&](const std::string& text) { return move_pivot_cache_source(text, moves); });
        !status) {
      return status;
    }
  }
  for (const std::string& chart : charts) {
    if (Status status = edit_part_text(package, chart, edits,
                                  [&](const std::string& text) { return move_chart_references(text, moves); });
        !status) {
      return status;
    }
  }
  // Defined names are moved after every other part, using the same moves.
  return edit_part_text(package, parts.workbook_part, edits,
                   [&](const std::string& text) { return move_defined_names(text, moves); });
}

}  // namespace qv::xlsx
