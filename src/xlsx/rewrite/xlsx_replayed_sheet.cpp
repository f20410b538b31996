#include "xlsx/rewrite/xlsx_replayed_sheet.h"

#include <algorithm>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_moved_parts.h"
#include "xlsx/rewrite/xlsx_moved_workbook.h"
#include "xlsx/rewrite/xlsx_pushed_off.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_planned_rows.h"
#include "xlsx/rewrite/xlsx_table_columns.h"

namespace qv::xlsx {

namespace {

// Where the rows of the worksheet go in this step, given the editor of its
// current text and the moves of the step.
using RowsOf = std::function<std::vector<PlannedRow>(const WorksheetEditor& editor, const ReferenceMoves& moves)>;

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

// A row or column inserted at `at`, which moves every one from there on by one.
struct Insertion {
  bool row = true;
  std::uint32_t at = 0;
};

// Fails when the insert would push something the worksheet holds off its end.
Status refuse_pushing_off(const ReplayedWorksheet& worksheet, const WorksheetEditor& editor, const Insertion& inserted,
                          const PackageEdits& edits) {
  auto notes = note_cells(worksheet.package, edits, worksheet.part, worksheet.sheet);
  if (!notes) return notes.status();
  const auto pushed = first_cell_pushed_off(editor, notes.value(), inserted.row);
  if (!pushed) return Status::ok();
  const std::string position = inserted.row ? grouped_digits(inserted.at) : column_name(inserted.at);
  return Status::failure(pushed_off_sheet_text(worksheet.sheet, inserted.row, position, cell_address_text(*pushed)));
}

// Every row of the worksheet moved in its place (its cells' columns and
// formulas with the step's moves).
std::vector<PlannedRow> every_row_in_place(const WorksheetEditor& editor) {
  std::vector<PlannedRow> plan;
  for (const std::uint32_t row : editor.row_numbers()) plan.push_back({row, row, PlannedRow::Kind::Moved});
  return plan;
}

// The rows of the worksheets that earlier operations moved, with the
// addresses of this step moved in their formulas; the worksheet without
// rows is taken from `edits`, where the workbook's addresses were moved.
Status move_other_worksheets(const ReplayedWorksheet& worksheet, const ReferenceMoves& references,
                             MovedWorksheets& moved, const PackageEdits& edits) {
  for (auto& [part, other] : moved) {
    if (part == worksheet.part) continue;
    MovedRows rows;
    rows.used_range = other.editor->used_range();
    if (!write_planned_rows(*other.editor, every_row_in_place(*other.editor), references, other.sheet, rows)) {
      return Status::failure("Sheet \"" + other.sheet + "\" cannot be read: a row is not well-formed XML");
    }
    other.editor.reset();
    const std::string stored = worksheet.package.find(part).value_or(part);
    const auto rowless = edits.replaced.find(stored);
    if (rowless == edits.replaced.end()) return Status::failure("Sheet \"" + other.sheet + "\" lost its text");
    auto editor = WorksheetEditor::from_moved_rows(rowless->second, std::move(rows), worksheet.shared_strings);
    if (!editor) return Status::failure("Sheet \"" + other.sheet + "\" cannot be read: " + editor.message());
    other.editor = editor.take();
  }
  return Status::ok();
}

// One step: the worksheet's rows written anew by `rows_of` from the
// worksheet as the steps before left it (as read, before the first), its
// column entries moved, then every address of the workbook moved.
Status move_worksheet(const ReplayedWorksheet& worksheet, const WorksheetEditor& as_read, SheetMoves moves,
                      const RowsOf& rows_of, MovedWorksheets& moved, PackageEdits& edits,
                      std::optional<Insertion> inserted = std::nullopt) {
  auto cannot_read = [&](const std::string& why) {
    return Status::failure("Sheet \"" + worksheet.sheet + "\" cannot be read: " + why);
  };
  const auto current = moved.find(worksheet.part);
  const WorksheetEditor& editor = current != moved.end() ? *current->second.editor : as_read;
  if (inserted) {
    if (Status kept = refuse_pushing_off(worksheet, editor, *inserted, edits); !kept) return kept;
  }
  const AxisMoves columns = moves.columns;
  MovedRows rows;
  rows.used_range = moved_range(editor.used_range(), moves);
  ReferenceMoves references;
  references.add(worksheet.sheet, std::move(moves));
  // A deleted column of a table takes the formulas naming it to #REF!.
  if (Status tables = add_deleted_table_columns(worksheet.package, worksheet.parts, references, &edits); !tables) {
    return tables;
  }
  if (!write_planned_rows(editor, rows_of(editor, references), references, worksheet.sheet, rows)) {
    return cannot_read("a row is not well-formed XML");
  }
  // The worksheet without its rows, its column entries and used range moved.
  const std::string stored = worksheet.package.find(worksheet.part).value_or(worksheet.part);
  const auto rowless = edits.replaced.find(stored);
  auto head = WorksheetEditor::parse(rowless != edits.replaced.end() ? rowless->second : editor.rowless_text(),
                                     worksheet.shared_strings, 0);
  if (!head) return cannot_read(head.message());
  head.value()->move_columns(columns);
  if (inserted && !inserted->row) head.value()->form_inserted_column(inserted->at);
  head.value()->set_dimension(rows.used_range);
  edits.replaced[stored] = head.value()->serialize();
  head.value().reset();
  if (current != moved.end()) current->second.editor.reset();
  if (!references.empty()) {
    if (Status addresses = move_workbook_addresses(worksheet.package, worksheet.parts, references, {worksheet.sheet}, edits);
        !addresses) {
      return addresses;
    }
    if (Status others = move_other_worksheets(worksheet, references, moved, edits); !others) return others;
  }
  auto next = WorksheetEditor::from_moved_rows(edits.replaced[stored], std::move(rows), worksheet.shared_strings);
  if (!next) return cannot_read(next.message());
  moved[worksheet.part] = MovedWorksheet{worksheet.sheet, next.take()};
  return Status::ok();
}

// Rows moved by inserts and deletes: each to its new place, a deleted one
// gone; an inserted row (`inserted`) formed as the row above it, as a
// spreadsheet forms it, though not hidden with it.
Status move_rows(const ReplayedWorksheet& worksheet, const WorksheetEditor& as_read, const AxisMoves& rows,
                 std::optional<std::uint32_t> inserted, MovedWorksheets& moved, PackageEdits& edits) {
  SheetMoves moves;
  moves.rows = rows;
  return move_worksheet(worksheet, as_read, std::move(moves), [&](const WorksheetEditor& editor, const ReferenceMoves&) {
    std::vector<PlannedRow> plan;
    bool inserted_planned = !inserted;
    for (const std::uint32_t row : editor.row_numbers()) {
      const auto to = rows.position(row);
      if (!to) continue;
      if (!inserted_planned && *to > *inserted) {
        plan.push_back({0, *inserted, PlannedRow::Kind::Formed});
        inserted_planned = true;
      }
      plan.push_back({row, *to, PlannedRow::Kind::Moved});
    }
    if (!inserted_planned) plan.push_back({0, *inserted, PlannedRow::Kind::Formed});
    return plan;
  }, moved, edits, inserted ? std::optional<Insertion>(Insertion{true, *inserted}) : std::nullopt);
}

// Columns inserted or deleted: every row's cells and formulas move; an
// inserted column (`inserted`) is formed as the column it pushed aside.
Status move_columns(const ReplayedWorksheet& worksheet, const WorksheetEditor& as_read, const AxisMoves& columns,
                    std::optional<std::uint32_t> inserted, MovedWorksheets& moved, PackageEdits& edits) {
  SheetMoves moves;
  moves.columns = columns;
  return move_worksheet(worksheet, as_read, std::move(moves), [](const WorksheetEditor& editor, const ReferenceMoves&) {
    return every_row_in_place(editor);
  }, moved, edits, inserted ? std::optional<Insertion>(Insertion{false, *inserted}) : std::nullopt);
}

// The data rows put in `order` (positions; entry k is the position that
// moves to data row k + 1). The merged ranges over several rows whose rows
// the sort moved apart are added to `parted_merges`.
Status sort_rows(const ReplayedWorksheet& worksheet, const WorksheetEditor& as_read,
                 const std::vector<std::uint64_t>& order, MovedWorksheets& moved, PackageEdits& edits,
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
  return move_worksheet(worksheet, as_read, std::move(moves), [&](const WorksheetEditor& editor,
                                                                   const ReferenceMoves& sorted) {
    for (const std::string& merge : editor.merged_ranges()) {
      const auto range = parse_cell_range(merge);
      if (range && range->first.row != range->second.row && !moved_merged_range(merge, sorted, worksheet.sheet)) {
        parted_merges.push_back(merge);
      }
    }
    // Rows outside the sorted ones stay, their shared formulas written out.
    std::vector<PlannedRow> plan;
    const std::vector<std::uint32_t> rows = editor.row_numbers();
    auto row = rows.begin();
    for (; row != rows.end() && *row < first; ++row) plan.push_back({*row, *row, PlannedRow::Kind::Kept});
    for (std::size_t k = 0; k < order.size(); ++k) {
      plan.push_back({static_cast<std::uint32_t>(worksheet.first_row + order[k]), static_cast<std::uint32_t>(first + k),
                      PlannedRow::Kind::Sorted});
    }
    for (row = std::lower_bound(rows.begin(), rows.end(),
                                static_cast<std::uint32_t>(std::min<std::uint64_t>(last, kMaxRows + 1)));
         row != rows.end(); ++row) {
      plan.push_back({*row, *row, PlannedRow::Kind::Kept});
    }
    return plan;
  }, moved, edits);
}

// An insert (count 0, one new) or delete (count 1, none left) at `at` of an axis.
AxisMoves one_position(std::uint64_t at, bool insert, std::uint64_t limit) {
  return AxisMoves(static_cast<std::uint32_t>(at), insert ? 0 : 1, {}, insert ? 1 : 0, static_cast<std::uint32_t>(limit));
}

}  // namespace

Result<qv::GridReplay> replay_grid_operations(const ReplayedWorksheet& worksheet, const qv::MultiSheetData& sheet,
                                              const WorksheetEditor& as_read, MovedWorksheets& moved,
                                              PackageEdits& edits, ExportNotes& notes) {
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
    Status step_moved = Status::ok();
    using Kind = qv::GridStep::Kind;
    switch (done.kind) {
      case Kind::InsertRow:
      case Kind::DeleteRow: {
        const std::uint64_t row = worksheet.first_row + done.at;
        if (row > kMaxRows) return failed("a row past the last row a sheet holds");
        const bool insert = done.kind == Kind::InsertRow;
        step_moved = move_rows(worksheet, as_read, one_position(row, insert, kMaxRows),
                               insert ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(row)) : std::nullopt,
                               moved, edits);
        break;
      }
      case Kind::InsertColumn:
      case Kind::DeleteColumn: {
        const std::uint64_t column = worksheet.first_column + done.at;
        if (column > kMaxColumns) return failed("a column past the last column a sheet holds");
        const bool insert = done.kind == Kind::InsertColumn;
        step_moved = move_columns(worksheet, as_read, one_position(column, insert, kMaxColumns),
                                  insert ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(column)) : std::nullopt,
                                  moved, edits);
        break;
      }
      case Kind::SortRows: step_moved = sort_rows(worksheet, as_read, done.order, moved, edits, parted_merges); break;
    }
    if (!step_moved) return Result<qv::GridReplay>::failure(step_moved.message());
  }
  if (!parted_merges.empty()) {
    std::string ranges;
    for (const std::string& merge : parted_merges) ranges += (ranges.empty() ? "" : ", ") + merge;
    notes.push_back(parted_merges_text(sheet.name, ranges));
  }
  return replay;
}

}  // namespace qv::xlsx
