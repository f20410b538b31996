#include "xlsx/rewrite/xlsx_replayed_sheet.h"

#include <set>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_moved_parts.h"
#include "xlsx/rewrite/xlsx_moved_workbook.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_table_columns.h"

namespace qv::xlsx {

namespace {

// The rows of the worksheet anew, given the editor of its current text and
// the moves of this step.
using RowsOf = std::function<std::string(const WorksheetEditor& editor, const ReferenceMoves& moves)>;

// The used range's ends moved on both axes; empty when its rows or columns all went.
UsedRange moved_range(const UsedRange& range, const SheetMoves& moves) {
  if (range.empty) return range;
  const auto rows = moves.rows.interval(range.first_row, range.last_row);
  const auto columns = moves.columns.interval(range.first_column, range.last_column);
  UsedRange moved;
  if (!rows || !columns) return moved;
  moved.include(rows->first, columns->first);
  moved.include(rows->second, columns->second);
  return moved;
}

// One step: the worksheet's rows written anew by `rows_of`, its column
// entries moved, then every address of the workbook moved.
Status move_worksheet(const ReplayedWorksheet& worksheet, SheetMoves moves, const RowsOf& rows_of, PackageEdits& edits,
                      std::optional<std::uint32_t> inserted_column = std::nullopt) {
  auto text = worksheet_text(worksheet, edits);
  if (!text) return text.status();
  auto parsed = WorksheetEditor::parse(text.take(), worksheet.shared_strings, 0);
  if (!parsed) return Status::failure("Sheet \"" + worksheet.sheet + "\" cannot be read: " + parsed.message());
  WorksheetEditor& editor = *parsed.value();
  const UsedRange range = moved_range(editor.used_range(), moves);
  const AxisMoves columns = moves.columns;
  ReferenceMoves references;
  references.add(worksheet.sheet, std::move(moves));
  // A deleted column of a table takes the formulas naming it to #REF!.
  if (Status tables = add_deleted_table_columns(worksheet.package, worksheet.parts, references, &edits); !tables) {
    return tables;
  }
  editor.replace_rows(rows_of(editor, references), range);
  editor.move_columns(columns);
  if (inserted_column) editor.form_inserted_column(*inserted_column);
  const std::string stored = worksheet.package.find(worksheet.part).value_or(worksheet.part);
  edits.replaced[stored] = editor.serialize();
  if (references.empty()) return Status::ok();
  return move_workbook_addresses(worksheet.package, worksheet.parts, references, {worksheet.sheet}, edits);
}

// Rows moved by inserts and deletes: each to its new place, a deleted one
// gone; an inserted row (`inserted`) formed as the row above it, as a
// spreadsheet forms it, though not hidden with it.
Status move_rows(const ReplayedWorksheet& worksheet, const AxisMoves& rows, std::optional<std::uint32_t> inserted,
                 PackageEdits& edits) {
  SheetMoves moves;
  moves.rows = rows;
  return move_worksheet(worksheet, std::move(moves), [&](const WorksheetEditor& editor, const ReferenceMoves& references) {
    std::string xml;
    bool inserted_written = !inserted;
    auto write_inserted = [&] {
      if (inserted_written) return;
      inserted_written = true;
      const std::string attributes = *inserted > 1 ? editor.row_attributes(*inserted - 1, false) : std::string();
      if (!attributes.empty()) {
        xml += "<" + editor.element_name("row") + " r=\"" + std::to_string(*inserted) + "\"" + attributes + "/>";
      }
    };
    for (const std::uint32_t row : editor.row_numbers()) {
      const auto to = rows.position(row);
      if (!to) continue;
      if (*to > inserted.value_or(kMaxRows)) write_inserted();
      xml += editor.moved_row_xml(row, *to, references, worksheet.sheet);
    }
    write_inserted();
    return xml;
  }, edits);
}

// Columns inserted or deleted: every row's cells and formulas move; an
// inserted column (`inserted`) is formed as the column it pushed aside.
Status move_columns(const ReplayedWorksheet& worksheet, const AxisMoves& columns, std::optional<std::uint32_t> inserted,
                    PackageEdits& edits) {
  SheetMoves moves;
  moves.columns = columns;
  return move_worksheet(worksheet, std::move(moves), [&](const WorksheetEditor& editor, const ReferenceMoves& references) {
    std::string xml;
    for (const std::uint32_t row : editor.row_numbers()) xml += editor.moved_row_xml(row, row, references, worksheet.sheet);
    return xml;
  }, edits, inserted);
}

// The data rows put in `order` (positions; entry k is the position that
// moves to data row k + 1). The merged ranges over several rows whose rows
// the sort moved apart are added to `parted_merges`.
Status sort_rows(const ReplayedWorksheet& worksheet, const std::vector<std::uint64_t>& order, PackageEdits& edits,
                 std::vector<std::string>& parted_merges) {
  const std::uint64_t first = std::uint64_t{worksheet.first_row} + 1;  // the first data row
  const std::uint64_t last = first + order.size();                     // past the sorted rows
  if (last - 1 > kMaxRows) return Status::failure("Sheet \"" + worksheet.sheet + "\" has more rows than a sheet holds");
  SheetMoves moves;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto from = static_cast<std::uint32_t>(worksheet.first_row + order[k]);
    const auto to = static_cast<std::uint32_t>(first + k);
    if (from != to) moves.cell_rows.emplace(from, to);
  }
  if (moves.cell_rows.empty()) return Status::ok();
  return move_worksheet(worksheet, std::move(moves), [&](const WorksheetEditor& editor, const ReferenceMoves& sorted) {
    for (const std::string& merge : editor.merged_ranges()) {
      const auto range = parse_cell_range(merge);
      if (range && range->first.row != range->second.row && !moved_merged_range(merge, sorted, worksheet.sheet)) {
        parted_merges.push_back(merge);
      }
    }
    const ReferenceMoves none;
    const std::set<std::uint32_t> existing = [&] {
      const auto numbers = editor.row_numbers();
      return std::set<std::uint32_t>(numbers.begin(), numbers.end());
    }();
    std::string xml;
    auto row_start = existing.begin();
    for (; row_start != existing.end() && *row_start < first; ++row_start) xml += editor.moved_row_xml(*row_start, *row_start, none, "");
    for (std::size_t k = 0; k < order.size(); ++k) {
      const auto from = static_cast<std::uint32_t>(worksheet.first_row + order[k]);
      const auto to = static_cast<std::uint32_t>(first + k);
      std::string attributes = editor.row_attributes(to, false);
      if (editor.row_hidden(from)) attributes += " hidden=\"1\"";
      if (existing.contains(from)) {
        xml += editor.sorted_row_xml(from, to, attributes);
      } else if (!attributes.empty()) {
        xml += "<" + editor.element_name("row") + " r=\"" + std::to_string(to) + "\"" + attributes + "/>";
      }
    }
    for (auto row = existing.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(last, kMaxRows + 1)));
         row != existing.end(); ++row) {
      xml += editor.moved_row_xml(*row, *row, none, "");
    }
    return xml;
  }, edits);
}

// An insert (count 0, one new) or delete (count 1, none left) at `at` of an axis.
AxisMoves one_position(std::uint64_t at, bool insert, std::uint64_t limit) {
  return AxisMoves(static_cast<std::uint32_t>(at), insert ? 0 : 1, {}, insert ? 1 : 0, static_cast<std::uint32_t>(limit));
}

}  // namespace

Result<std::string> worksheet_text(const ReplayedWorksheet& worksheet, const PackageEdits& edits) {
  const std::string stored = worksheet.package.find(worksheet.part).value_or(worksheet.part);
  if (const auto edited = edits.replaced.find(stored); edited != edits.replaced.end()) return edited->second;
  auto text = read_held_part(worksheet.package, stored);
  if (!text) return Result<std::string>::failure("Sheet \"" + worksheet.sheet + "\" cannot be read: " + text.message());
  return text.take();
}

Result<qv::GridReplay> replay_grid_operations(const ReplayedWorksheet& worksheet, const qv::MultiSheetData& sheet,
                                              const WorksheetEditor& as_read, PackageEdits& edits, ExportNotes& notes) {
  const auto [page_rows, page_columns] = qv::GridReplay::loaded_shape(sheet);
  const UsedRange& range = as_read.used_range();
  const std::uint64_t sheet_rows = range.empty ? 0 : std::uint64_t{range.last_row} - worksheet.first_row + 1;
  qv::GridReplay replay(page_rows, sheet_rows, page_columns);
  const auto source_text = [&](std::uint64_t row, std::uint64_t column) {
    const std::uint64_t r = worksheet.first_row + row, c = worksheet.first_column + column;
    if (r > kMaxRows || c > kMaxColumns) return std::string();
    return as_read.stored_value_text(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
  };
  auto failed = [&](const std::string& why) {
    return Result<qv::GridReplay>::failure("Sheet \"" + sheet.name + "\" cannot be written: " + why);
  };
  std::vector<std::string> parted_merges;
  for (const qv::SheetOperation& operation : sheet.operations.value_or(std::vector<qv::SheetOperation>{})) {
    auto step = replay.apply(operation, source_text);
    if (!step) return failed(step.message());
    const qv::GridStep& done = step.value();
    Status moved = Status::ok();
    using Kind = qv::GridStep::Kind;
    switch (done.kind) {
      case Kind::InsertRow:
      case Kind::DeleteRow: {
        const std::uint64_t row = worksheet.first_row + done.at;
        if (row > kMaxRows) return failed("a row past the last row a sheet holds");
        const bool insert = done.kind == Kind::InsertRow;
        moved = move_rows(worksheet, one_position(row, insert, kMaxRows),
                          insert ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(row)) : std::nullopt, edits);
        break;
      }
      case Kind::InsertColumn:
      case Kind::DeleteColumn: {
        const std::uint64_t column = worksheet.first_column + done.at;
        if (column > kMaxColumns) return failed("a column past the last column a sheet holds");
        const bool insert = done.kind == Kind::InsertColumn;
        moved = move_columns(worksheet, one_position(column, insert, kMaxColumns),
                             insert ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(column)) : std::nullopt,
                             edits);
        break;
      }
      case Kind::SortRows: moved = sort_rows(worksheet, done.order, edits, parted_merges); break;
    }
    if (!moved) return Result<qv::GridReplay>::failure(moved.message());
  }
  if (!parted_merges.empty()) {
    std::string ranges;
    for (const std::string& merge : parted_merges) ranges += (ranges.empty() ? "" : ", ") + merge;
    notes.push_back(parted_merges_text(sheet.name, ranges));
  }
  return replay;
}

}  // namespace qv::xlsx
