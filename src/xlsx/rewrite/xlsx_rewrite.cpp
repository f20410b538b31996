#include "xlsx/rewrite/xlsx_rewrite.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "core/atomic_file.h"
#include "export/appended_source_rows.h"
#include "export/export_row_source.h"
#include "export/export_rows.h"
#include "export/grid_replay.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/xlsx_cell_address.h"
#include "xlsx/rewrite/xlsx_cell_restyle.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_moved_workbook.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_recalculation.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/rewrite/xlsx_replayed_sheet.h"
#include "xlsx/rewrite/xlsx_rows_xml.h"
#include "xlsx/rewrite/xlsx_style_table.h"
#include "xlsx/rewrite/xlsx_table_columns.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_worksheet_beginning.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

namespace {

using qv::SharedStrings;
using qv::UsedRange;
using qv::ZipPackage;

RewriteOutcome outcome(RewriteOutcome::Kind kind, Status status = Status::ok()) { return {kind, std::move(status)}; }

// The source workbook, read and ready for editing.
struct SourceWorkbook {
  std::unique_ptr<ZipPackage> package;
  std::optional<WorkbookParts> parts;
  SharedStrings shared_strings;
  std::optional<StyleTable> styles;
  std::optional<std::string> styles_text;  // the styles part as stored; none without one
  // Why the styles part could not be read; the rewrite then fails only if a
  // cell is restyled (the part is otherwise copied as it is stored).
  std::optional<std::string> styles_failure;
  std::optional<CellRestyle> restyle;
  std::map<std::string, std::unique_ptr<WorksheetEditor>> worksheets;  // by part name
  std::vector<WorksheetEditor*> sheet_editors;  // per page sheet; null when no worksheet has its name
  std::vector<std::string> sheet_parts;         // per page sheet; its worksheet part, "" for none
  std::set<std::string> parts_read;              // parts read to their end, their CRC-32 checked
};

// A worksheet part up to this size is read whole at once; a larger one is
// first read only as far as the page reaches (xlsx_worksheet_beginning.h),
// and whole only when the page changed it.
constexpr std::uint64_t kWholeReadBytes = 64ull << 20;
// The beginning of a large worksheet is given up past this size (rows of
// very many cells), and the part is read whole.
constexpr std::uint64_t kBeginningLimit = 256ull << 20;
// A changed worksheet is held in memory as text while it is rewritten; past
// these sizes the rewrite would pass its memory budget (1.5 GB) and fails
// instead: a worksheet whose cells are written back in place takes a little
// more than its text, one whose rows are rebuilt (inserted, deleted or sorted
// rows and columns) about four times its text.
constexpr std::uint64_t kMaxChangedWorksheetBytes = 1ull << 30;
constexpr std::uint64_t kMaxReshapedWorksheetBytes = 320ull << 20;

// The number of rows of the worksheet (from its used range's first row)
// that any page sheet of this name can reach, as rows the page holds or as
// rows its rows came from, and at least those the loader sent.
std::uint64_t rows_reached(const std::vector<MultiSheetData>& sheets, const std::string& name) {
  std::uint64_t page_rows = 0;
  for (const MultiSheetData& other : sheets) {
    if (other.name != name) continue;
    page_rows = std::max<std::uint64_t>(page_rows, other.rows.size());
    for (const auto& from : other.sourceRows.value_or(SourcePositions{})) {
      if (from) page_rows = std::max<std::uint64_t>(page_rows, *from + 1);
    }
  }
  return page_rows;
}

// The worksheet `part` of the sheet `sheet`, read whole and parsed for
// editing. Failure: the part cannot be read, or it is larger than a changed
// worksheet may be.
Result<std::unique_ptr<WorksheetEditor>> read_whole_worksheet(SourceWorkbook& source, const std::string& part,
                                                              const std::string& sheet, std::uint64_t page_rows,
                                                              std::uint64_t limit = kMaxChangedWorksheetBytes) {
  using Read = Result<std::unique_ptr<WorksheetEditor>>;
  auto stream = source.package->open_part(part, UINT64_MAX);
  if (!stream) return Read::failure(unreadable_part_text(part, of_sheet(sheet), stream.message()));
  const std::uint64_t stated = stream.value()->stated_size();
  if (stated > limit) return Read::failure(worksheet_too_large_text(sheet, part, stated, limit));
  std::string text;
  // Room for the part and for an edited beginning, so that serializing it
  // in place does not move it.
  text.reserve(stated + (stated > kWholeReadBytes ? (16u << 20) : 0));
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t at = text.size();
    if (at > limit) return Read::failure(worksheet_too_large_text(sheet, part, at, limit));
    text.resize(at + kPiece);
    auto got = stream.value()->read(text.data() + at, kPiece);
    if (!got) return Read::failure(unreadable_part_text(part, of_sheet(sheet), got.message()));
    text.resize(at + got.value());
    if (got.value() == 0) break;
  }
  source.parts_read.insert(part);
  auto parsed = WorksheetEditor::parse(std::move(text), source.shared_strings, page_rows);
  if (!parsed) return Read::failure(unreadable_part_text(part, of_sheet(sheet), parsed.message()));
  return parsed;
}

// The worksheet `part` ready for comparing with the page: read whole when it
// is small, else only its beginning.
Result<std::unique_ptr<WorksheetEditor>> read_worksheet(SourceWorkbook& source, const std::string& part,
                                                        const std::string& sheet, std::uint64_t page_rows) {
  using Read = Result<std::unique_ptr<WorksheetEditor>>;
  auto stream = source.package->open_part(part, UINT64_MAX);
  if (!stream) return Read::failure(unreadable_part_text(part, of_sheet(sheet), stream.message()));
  if (stream.value()->stated_size() <= kWholeReadBytes) {
    stream.value().reset();
    return read_whole_worksheet(source, part, sheet, page_rows);
  }
  stream.value().reset();
  const std::uint64_t rows = std::max<std::uint64_t>(page_rows, kPageRowLimit);
  auto beginning = read_worksheet_beginning(*source.package, part, source.shared_strings, rows, kBeginningLimit);
  if (!beginning) return Read::failure(unreadable_part_text(part, of_sheet(sheet), beginning.message()));
  if (!beginning.value()) return read_whole_worksheet(source, part, sheet, page_rows);
  source.parts_read.insert(part);  // the used range was read over every byte of it
  auto parsed = WorksheetEditor::parse_beginning(std::move(beginning.value()->text), beginning.value()->used_range,
                                                 source.shared_strings, page_rows);
  if (!parsed) return Read::failure(unreadable_part_text(part, of_sheet(sheet), parsed.message()));
  return parsed;
}

// Reads everything the page's sheets need. Not an XLSX package at all: the
// outcome SourceUnreadable; a part the rewrite needs and cannot read: Failed,
// naming it.
RewriteOutcome read_source(const std::vector<MultiSheetData>& sheets, const std::string& source_path,
                           SourceWorkbook& source) {
  auto package = ZipPackage::open(source_path);
  if (!package) return outcome(RewriteOutcome::Kind::SourceUnreadable);
  source.package = package.take();
  auto parts = read_workbook_parts(*source.package);
  if (!parts) return outcome(RewriteOutcome::Kind::SourceUnreadable);
  source.parts = parts.take();
  auto failed = [](std::string text) { return outcome(RewriteOutcome::Kind::Failed, Status::failure(std::move(text))); };
  if (const auto& part = source.parts->shared_strings_part) {
    auto strings = SharedStrings::read(*source.package, *part);
    if (!strings) return failed(unreadable_part_text(*part, "the texts of every sheet", strings.message()));
    source.shared_strings = strings.take();
  }
  if (const auto& part = source.parts->styles_part) {
    auto text = source.package->read_part(*part, kMaxPartBytes);
    auto styles = text ? StyleTable::parse(text.value()) : Result<StyleTable>::failure(text.message());
    if (styles) {
      source.styles.emplace(styles.take());
      source.styles_text = text.take();
      source.parts_read.insert(*part);
    } else {
      source.styles_failure = styles.message();
    }
  }
  // Without a readable styles part the page's styles are compared with
  // those the loader showed without one.
  if (!source.styles) source.styles.emplace(StyleTable::empty());
  source.restyle.emplace(*source.styles, source.styles_text);
  for (const MultiSheetData& sheet : sheets) {
    const auto& entries = source.parts->sheets;
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const SheetEntry& entry) {
      return entry.kind == SheetPartKind::Worksheet && !entry.part.empty() && entry.name == sheet.name;
    });
    if (match == entries.end()) {
      source.sheet_editors.push_back(nullptr);
      source.sheet_parts.emplace_back();
      continue;
    }
    auto& editor = source.worksheets[match->part];
    if (!editor) {
      auto read = read_worksheet(source, match->part, sheet.name, rows_reached(sheets, sheet.name));
      if (!read) return outcome(RewriteOutcome::Kind::Failed, read.status());
      editor = read.take();
    }
    source.sheet_editors.push_back(editor.get());
    source.sheet_parts.push_back(match->part);
  }
  return outcome(RewriteOutcome::Kind::Written);
}

// The rows and columns of a worksheet's used range that the loader sent the
// page: its first 500 rows, as wide as the last column holding a value in
// them (a value further right only in later rows is not sent).
struct LoadedShape {
  std::uint64_t rows = 0, columns = 0;
};
LoadedShape loaded_shape(const WorksheetEditor& editor) {
  const std::uint64_t rows = std::min<std::uint64_t>(editor.used_range().rows(), kPageRowLimit);
  return {rows, editor.loaded_width(rows)};
}

// True when the page holds the worksheet's cells where the loader sent them:
// the first rows of the used range, each as wide as the loader sent them,
// perhaps with edited values. Rows or cells past those the loader sent may
// follow when they are empty (an empty worksheet arrives as one empty header
// row), since writing them back changes nothing. Anything else means rows or
// columns were inserted or deleted, and cells can no longer be written back
// one by one.
bool holds_cells_in_place(const MultiSheetData& sheet, const LoadedShape& sent) {
  if (sheet.rows.size() < sent.rows) return false;
  if (sent.rows > 0 && sheet.rows.front().size() < sent.columns) return false;
  for (std::uint64_t r = 0; r < sheet.rows.size(); ++r) {
    const auto& row = sheet.rows[r];
    const std::uint64_t kept = r < sent.rows ? sent.columns : 0;
    for (std::uint64_t c = kept; c < row.size(); ++c) {
      if (!row[c].empty()) return false;
    }
  }
  return true;
}

// True when every page row or column stands where the loader sent it: entry
// i came from position i, and none of the `sent` positions is missing. Entries
// past those the loader sent may be new (the grid's placeholders); whether
// they hold anything is for holds_cells_in_place to tell.
bool keeps_loader_order(const SourcePositions& positions, std::uint64_t sent) {
  if (positions.size() < sent) return false;
  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    if (positions[i] ? *positions[i] != i : i < sent) return false;
  }
  return true;
}

// True when the sheet can be written back cell by cell. Where the page tells
// where its rows and columns came from, they must all stand where they were
// read, and a sort must leave nothing to merge (no rows held back); where it
// does not, the shape alone decides. Whatever lies past the rows and columns
// the loader sent is then left as it is.
bool writes_cell_by_cell(const MultiSheetData& sheet, const WorksheetEditor& editor) {
  const LoadedShape sent = loaded_shape(editor);
  if (!holds_cells_in_place(sheet, sent)) return false;
  if (sheet.sourceRows && !keeps_loader_order(*sheet.sourceRows, sent.rows)) return false;
  if (sheet.sourceColumns && !keeps_loader_order(*sheet.sourceColumns, sent.columns)) return false;
  return sheet.sorts.empty() || sheet.rowsHeldBack == 0;
}

// Where the cells of a reshaped sheet's rows came from in the worksheet, as
// far as the page tells: nothing for a page that sends no positions, and for
// an inserted row or column.
class SourcePlaces {
 public:
  SourcePlaces(const MultiSheetData& sheet, const UsedRange& range)
      : sheet_(sheet),
        first_row_(range.empty ? 1 : range.first_row),
        first_column_(range.empty ? 1 : range.first_column) {
    if (sheet.sourceColumns) {
      following_ = range.columns();
      for (const auto& column : *sheet.sourceColumns) {
        if (column) following_ = std::max(following_, *column + 1);
      }
    }
  }

  // The worksheet row of a page row, or of a row read again from the source
  // (numbered on after the page's rows, in source order, from row 500 on).
  std::optional<std::uint32_t> row_of(const ExportRowView& view) const {
    if (!sheet_.sourceRows) return std::nullopt;
    if (view.source_styles == nullptr) {
      const auto& rows = *sheet_.sourceRows;
      const std::uint64_t index = view.row.source_row;
      if (index >= rows.size() || !rows[index]) return std::nullopt;
      return place(first_row_, *rows[index], kMaxRows);
    }
    const std::uint64_t first_index = std::max<std::uint64_t>(sheet_.rows.size(), 1);
    if (view.row.source_row < first_index) return std::nullopt;
    return place(first_row_, kPageRowLimit + (view.row.source_row - first_index), kMaxRows);
  }

  // The worksheet column of cell `position` of a row: a page column, or for
  // a row read again, whose cells hold the page's columns and then the
  // source's columns past those the page knows in their order, one of those.
  std::optional<std::uint32_t> column_of(const ExportRowView& view, std::uint64_t position) const {
    if (!sheet_.sourceColumns) return std::nullopt;
    const auto& columns = *sheet_.sourceColumns;
    if (position < columns.size()) {
      if (!columns[position]) return std::nullopt;
      return place(first_column_, *columns[position], kMaxColumns);
    }
    if (view.source_styles == nullptr) return std::nullopt;
    return place(first_column_, following_ + (position - columns.size()), kMaxColumns);
  }

 private:
  static std::optional<std::uint32_t> place(std::uint64_t first, std::uint64_t offset, std::uint64_t last) {
    const std::uint64_t place = first + offset;
    if (place > last) return std::nullopt;
    return static_cast<std::uint32_t>(place);
  }

  const MultiSheetData& sheet_;
  std::uint64_t first_row_, first_column_;
  std::uint64_t following_ = 0;  // the first source column past those the page's columns came from
};

// Where the rows and columns of a reshaped sheet went: the moves of the
// inserts and deletes (every kept row in its order to the places the kept
// rows took), and where each source row's cells went (a sort moves them
// further). Rows past those the page covers move on by as many places as the
// covered ones grew or shrank.
struct ReshapedSheet {
  SheetMoves moves;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept_rows;  // (source row, row) of the inserts and deletes
  std::uint32_t first_row = 1;
  std::uint64_t covered_rows = 0;  // source rows first_row.. that the page covered
  std::uint32_t first_column = 1;
  std::uint64_t covered_columns = 0;  // source columns first_column.. that the page covered
};

// The options with which a rebuilt sheet takes every row of the grid.
ExportOptions every_row(ExportOptions options) {
  options.skipDuplicates = false;
  options.skipEmptyRows = false;
  options.includeHeader = true;
  return options;
}

Result<ReshapedSheet> reshaped_sheet(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                                     const ExportOptions& options, const AppendedSourceRows& appended,
                                     const UsedRange& range) {
  ReshapedSheet reshaped;
  reshaped.first_row = range.empty ? 1 : range.first_row;
  reshaped.covered_rows = range.empty ? 0 : range.rows();
  // Without positions the page tells nothing of where rows went: nothing moves.
  if (!sheet.sourceRows || !sheet.sourceColumns) return reshaped;
  const SourcePlaces places(sheet, range);
  std::vector<std::uint32_t> from_rows;
  std::vector<std::uint32_t> to_rows;
  std::uint32_t target = reshaped.first_row;
  Status walked = for_each_export_row(sheet, columns, every_row(options), appended, [&](const ExportRowView& view) {
    if (const auto from = places.row_of(view)) {
      from_rows.push_back(*from);
      to_rows.push_back(target);
      reshaped.moves.cell_rows.emplace(*from, target);
    }
    ++target;
    return Status::ok();
  });
  if (!walked) return Result<ReshapedSheet>::failure(walked.message());
  // The inserts and deletes keep the kept rows in their order; a sort then
  // puts their cells in the grid's order.
  std::sort(from_rows.begin(), from_rows.end());
  for (std::size_t i = 0; i < from_rows.size(); ++i) reshaped.kept_rows.emplace_back(from_rows[i], to_rows[i]);
  reshaped.moves.rows = AxisMoves(reshaped.first_row, reshaped.covered_rows, reshaped.kept_rows,
                                  target - reshaped.first_row, kMaxRows);
  bool sorted = false;
  for (const auto& [from, to] : reshaped.kept_rows) {
    if (reshaped.moves.cell_rows[from] != to) sorted = true;
  }
  if (!sorted) reshaped.moves.cell_rows.clear();

  const std::uint64_t first_column = range.empty ? 1 : range.first_column;
  std::uint64_t covered_columns = range.empty ? 0 : range.columns();
  std::vector<std::uint32_t> from_columns, to_columns;
  const auto& positions = *sheet.sourceColumns;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!positions[i]) continue;
    covered_columns = std::max<std::uint64_t>(covered_columns, *positions[i] + 1);
    if (first_column + *positions[i] > kMaxColumns || first_column + i > kMaxColumns) continue;
    from_columns.push_back(static_cast<std::uint32_t>(first_column + *positions[i]));
    to_columns.push_back(static_cast<std::uint32_t>(first_column + i));
  }
  std::sort(from_columns.begin(), from_columns.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept_columns;
  for (std::size_t i = 0; i < from_columns.size(); ++i) kept_columns.emplace_back(from_columns[i], to_columns[i]);
  reshaped.first_column = static_cast<std::uint32_t>(first_column);
  reshaped.covered_columns = covered_columns;
  reshaped.moves.columns = AxisMoves(static_cast<std::uint32_t>(first_column), covered_columns, kept_columns,
                                     std::max<std::uint64_t>(positions.size(), kept_columns.size()), kMaxColumns);
  return reshaped;
}

// Hides the worksheet columns of the header's cells that are not selected.
Status hide_unselected_columns(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                               std::uint64_t first_column, WorksheetEditor& editor) {
  if (columns.empty() || sheet.rows.empty()) return Status::ok();
  const std::set<std::uint64_t> selected(columns.begin(), columns.end());
  std::vector<std::uint32_t> hidden;
  for (std::uint64_t c = 0; c < sheet.rows.front().size(); ++c) {
    if (selected.contains(c)) continue;
    if (!cell_within_limits(0, first_column - 1 + c)) return Status::failure(std::string(kCellOutsideLimitsText));
    hidden.push_back(static_cast<std::uint32_t>(first_column + c));
  }
  editor.hide_columns(hidden);
  return Status::ok();
}

// Replaces the cells of a worksheet whose rows or columns the page reshaped
// with the sheet as the page holds it, followed by the source's rows past the
// page's: selected rows one under another from the worksheet's first row,
// each cell in the column of its page column counted from the worksheet's
// first column. A cell that came from a source cell starts from that cell's
// format, with the page's style over it, and keeps its stored value when the
// page's text still stands for it, with its formula moved as the workbook's
// references move (and, for a row a sort moved, as a copy to its new row
// reads); other cells take the page's typed value. Each row keeps the height
// and format of the row in its place after the inserts and deletes, and the
// hidden flag of the row its cells came from; rows outside those the page
// covers move with the rest. The rest of
// the worksheet stays; its ranges move afterwards (xlsx_moved_parts.h).
Status replace_sheet(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                     const ExportOptions& options, const AppendedSourceRows& appended, const ReshapedSheet& reshaped,
                     const ReferenceMoves& moves, WorksheetEditor& editor, CellRestyle& restyle, RowProgress& progress) {
  const UsedRange range = editor.used_range();
  const std::uint64_t first_row = range.empty ? 1 : range.first_row;
  const std::uint64_t first_column = range.empty ? 1 : range.first_column;
  editor.move_columns(reshaped.moves.columns);
  if (Status hidden = hide_unselected_columns(sheet, columns, first_column, editor); !hidden) return hidden;

  const SourcePlaces places(sheet, range);
  const std::vector<std::uint32_t> source_rows = editor.row_numbers();
  const std::uint64_t covered_end = reshaped.first_row + reshaped.covered_rows;  // past the covered rows
  RowsXml rows(editor);
  UsedRange written;
  // Rows above those the page covers stay as they are.
  auto row_at = source_rows.begin();
  for (; row_at != source_rows.end() && *row_at < first_row; ++row_at) rows.add_row_xml(editor.moved_row_xml(*row_at, *row_at, moves, sheet.name));
  // The source row whose place (after the inserts and deletes) each written row takes.
  std::map<std::uint32_t, std::uint32_t> row_in_place;
  for (const auto& [from, to] : reshaped.kept_rows) row_in_place.emplace(to, from);
  std::uint64_t target_row = first_row;
  std::vector<std::optional<std::uint32_t>> from_columns;
  // The row options choose the rows of the other formats, not those of the
  // workbook: every row is written where it stands, and a row the options
  // leave out keeps its source's content and formats.
  const std::vector<std::uint64_t> all_cells;
  SheetRowSelector chosen(all_cells, options);
  ExportRow chosen_row;
  Status status = for_each_export_row(sheet, columns, every_row(options), appended, [&](const ExportRowView& view) {
    progress.before_row();
    const ExportRow& row = view.row;
    const bool left_out = !chosen.select_into(row.source_row, row.cells, chosen_row);
    const std::optional<std::uint32_t> from_row = places.row_of(view);
    from_columns.assign(row.cells.size(), std::nullopt);
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const std::uint64_t target_column = first_column + row.column_of(i);
      if (!cell_within_limits(target_row - 1, target_column - 1)) {
        return Status::failure(std::string(kCellOutsideLimitsText));
      }
      if (from_row) from_columns[i] = places.column_of(view, row.column_of(i));
    }
    const auto r = static_cast<std::uint32_t>(target_row);
    const auto in_place = row_in_place.find(r);
    if (in_place != row_in_place.end()) {
      // A row's height stays in its place; a sort takes a hidden row's
      // cells elsewhere, and the row stays hidden there.
      std::string attributes = editor.row_attributes(in_place->second, false);
      if (from_row && editor.row_hidden(*from_row)) attributes += " hidden=\"1\"";
      rows.begin_row(r, attributes);
    } else {
      // An inserted row is formed as the row above it, as a spreadsheet forms
      // it, though not hidden with it.
      const auto above = row_in_place.find(r - 1);
      rows.begin_row(r, above == row_in_place.end() ? std::string() : editor.row_attributes(above->second, false));
      row_in_place.emplace(r, above == row_in_place.end() ? 0 : above->second);
    }
    // A sort moved the row's cells to the place of another kept row, from
    // which the inserts and deletes then moved them here.
    std::int64_t sorted_by = 0;
    if (from_row) {
      if (const auto place = row_in_place.find(r); place != row_in_place.end()) {
        sorted_by = static_cast<std::int64_t>(place->second) - *from_row;
      }
    }
    // A kept source cell with its formula moved; false when it cannot be kept
    // (a formula's text result without the formula).
    auto add_source_cell = [&](std::uint32_t c, const SourceCell& source, std::uint32_t format) {
      std::optional<std::string> formula;
      std::optional<std::string> array_range;
      if (source.formula) {
        // As a copy of the cell to its sorted place reads, then moved as the workbook's references move.
        formula = moves.formula(sorted_by == 0 ? *source.formula : shift_formula_references(*source.formula, sorted_by, 0),
                                sheet.name);
        if (source.array_range) {
          // An array formula stays one where its range moved with its first cell.
          const std::string sorted_range =
              sorted_by == 0 ? *source.array_range : shift_formula_references(*source.array_range, sorted_by, 0);
          array_range = sorted_range.find("#REF!") == std::string::npos ? moves.range(sorted_range, sheet.name)
                                                                       : std::nullopt;
          const auto placed = array_range ? parse_cell_range(*array_range) : std::nullopt;
          if (!placed || placed->first.row != r || placed->first.column != c) formula.reset(), array_range.reset();
        }
      }
      // A formula's text result is no value of its own once the formula goes.
      if (!formula && source.type == "str") return false;
      rows.add_source_cell(c, source, format, formula, array_range);
      if (formula || !source.value_elements.empty()) written.include(r, c);
      return true;
    };
    // The row's cells outside the columns the page holds go with it.
    std::vector<std::uint32_t> left, right;
    if (from_row) {
      const std::uint64_t last_covered = reshaped.first_column + reshaped.covered_columns - 1;
      for (const std::uint32_t column :
           editor.columns_outside(*from_row, reshaped.first_column, static_cast<std::uint32_t>(std::min<std::uint64_t>(last_covered, kMaxColumns)))) {
        (column < reshaped.first_column ? left : right).push_back(column);
      }
    }
    auto add_outside = [&](const std::vector<std::uint32_t>& outside) {
      for (const std::uint32_t column : outside) {
        const auto to = reshaped.moves.columns.position(column);
        if (!to) continue;
        const SourceCell source = editor.source_cell_as_is(*from_row, column);
        add_source_cell(*to, source, source.format);
      }
    };
    add_outside(left);
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const auto c = static_cast<std::uint32_t>(first_column + row.column_of(i));
      const nlohmann::json* style = export_row_cell_style(sheet, view, columns, i);
      SourceCell source;
      if (from_columns[i]) {
        source = left_out ? editor.stored_cell(*from_row, *from_columns[i])
                          : editor.source_cell(*from_row, *from_columns[i], row.cells[i]);
      }
      const std::uint32_t format = style && !left_out ? restyle.format_for(source.format, *style) : source.format;
      if (source.value_kept && add_source_cell(c, source, format)) continue;
      const PageValue value = page_value(row.cells[i]);
      if (value.kind == PageValue::Kind::Text && !string_within_limit(row.cells[i])) {
        return Status::failure(std::string(kStringTooLongText));
      }
      rows.add_cell(c, value, format);
      if (value.kind != PageValue::Kind::Empty) written.include(r, c);
    }
    add_outside(right);
    rows.end_row();
    ++target_row;
    return Status::ok();
  });
  if (!status) return status;
  // Rows below those the page covers move on with the rows above them.
  for (; row_at != source_rows.end(); ++row_at) {
    if (*row_at < covered_end) continue;
    const auto to = reshaped.moves.rows.position(*row_at);
    if (!to) continue;
    rows.add_row_xml(editor.moved_row_xml(*row_at, *to, moves, sheet.name));
  }
  editor.replace_rows(rows.take(), written);
  return Status::ok();
}

// Fails when the page's edits changed an array formula of the sheet in part.
Status check_arrays_whole(const std::string& sheet, const WorksheetEditor& editor) {
  const auto array = editor.array_edited_in_part();
  if (!array) return Status::ok();
  return Status::failure(array_edited_in_part_text(sheet, array->cell, array->range));
}

// Writes one page sheet into its worksheet. Returns whether a value changed.
Result<bool> write_sheet(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                         const std::vector<ExportRow>& selected_rows, WorksheetEditor& editor, CellRestyle& restyle,
                         RowProgress& progress) {
  const UsedRange range = editor.used_range();
  const std::uint64_t first_row = range.empty ? 1 : range.first_row;
  const std::uint64_t first_column = range.empty ? 1 : range.first_column;

  if (Status hidden = hide_unselected_columns(sheet, columns, first_column, editor); !hidden) {
    return Result<bool>::failure(hidden.message());
  }

  bool values_changed = false;
  std::vector<std::uint64_t> row_columns;
  for (const ExportRow& row : selected_rows) {
    progress.before_row();
    // The source column of each selected cell. A chosen index past the row's
    // end selects nothing, so the cells after it belong to the next indices.
    const std::uint64_t width = sheet.rows[row.source_row].size();
    row_columns.clear();
    for (const std::uint64_t c : columns) {
      if (c < width) row_columns.push_back(c);
    }
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const std::uint64_t c = i < row_columns.size() ? row_columns[i] : i;
      const std::uint64_t target_row = first_row + row.source_row;
      const std::uint64_t target_column = first_column + c;
      if (!cell_within_limits(target_row - 1, target_column - 1)) {
        return Result<bool>::failure(std::string(kCellOutsideLimitsText));
      }
      const auto r = static_cast<std::uint32_t>(target_row);
      const auto col = static_cast<std::uint32_t>(target_column);
      if (editor.differs(r, col, row.cells[i])) {
        if (Status set = editor.set_value(r, col, row.cells[i]); !set) return Result<bool>::failure(set.message());
        values_changed = true;
      }
      if (const nlohmann::json* style = export_cell_style(sheet, row.source_row, row_columns, i)) {
        const std::uint32_t current = editor.format_index(r, col);
        const std::uint32_t restyled = restyle.format_for(current, *style);
        if (restyled != current) editor.set_format_index(r, col, restyled);
      }
    }
  }
  if (Status arrays = check_arrays_whole(sheet.name, editor); !arrays) return Result<bool>::failure(arrays.message());
  return values_changed;
}

// A page sheet replayed on its worksheet: where the grid's rows and columns
// ended up, and where they start in the worksheet.
struct ReplayedPageSheet {
  GridReplay replay;
  std::uint32_t first_row = 1, first_column = 1;
  std::vector<bool> chosen;  // per page row: the row options choose it (progress counts those)
};

// The grid shows a sheet without a header as the placeholder columns A, B,
// C. Such a cell is no cell of the worksheet while it holds its placeholder.
bool holds_placeholder(const MultiSheetData& sheet, const GridReplay& replay, std::size_t column,
                       std::string_view text) {
  if (!sheet.sourceRows || sheet.sourceRows->empty() || sheet.sourceRows->front()) return false;
  const auto& origins = replay.column_origins();
  if (column >= origins.size() || !origins[column]) return false;
  return text == column_name(static_cast<std::uint32_t>(*origins[column] + 1));
}

// Writes the page's cells of a replayed sheet over the worksheet's, at the
// places the operations took them: only cells whose text no longer stands
// for the cell's value, and styles that are no longer the cell's. Returns
// whether a value changed.
Result<bool> write_replayed_sheet(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                                  const ReplayedPageSheet& replayed, WorksheetEditor& editor, CellRestyle& restyle,
                                  RowProgress& progress) {
  if (Status hidden = hide_unselected_columns(sheet, columns, replayed.first_column, editor); !hidden) {
    return Result<bool>::failure(hidden.message());
  }
  const std::vector<std::uint64_t> positions = replayed.replay.grid_rows();
  bool values_changed = false;
  const std::vector<std::uint64_t> every_column;
  for (std::size_t i = 0; i < sheet.rows.size() && i < positions.size(); ++i) {
    if (i < replayed.chosen.size() && replayed.chosen[i]) progress.before_row();
    const auto& row = sheet.rows[i];
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::uint64_t target_row = replayed.first_row + positions[i];
      const std::uint64_t target_column = replayed.first_column + c;
      if (i == 0 && holds_placeholder(sheet, replayed.replay, c, row[c])) continue;
      if (!cell_within_limits(target_row - 1, target_column - 1)) {
        if (row[c].empty()) continue;
        return Result<bool>::failure(std::string(kCellOutsideLimitsText));
      }
      const auto r = static_cast<std::uint32_t>(target_row);
      const auto col = static_cast<std::uint32_t>(target_column);
      if (editor.differs(r, col, row[c])) {
        if (Status set = editor.set_value(r, col, row[c]); !set) return Result<bool>::failure(set.message());
        values_changed = true;
      }
      if (const nlohmann::json* style = export_cell_style(sheet, i, every_column, c)) {
        const std::uint32_t current = editor.format_index(r, col);
        const std::uint32_t restyled = restyle.format_for(current, *style);
        if (restyled != current) editor.set_format_index(r, col, restyled);
      }
    }
  }
  if (Status arrays = check_arrays_whole(sheet.name, editor); !arrays) return Result<bool>::failure(arrays.message());
  return values_changed;
}

// The rows of a replayed sheet that the row options leave out, by position:
// those of its used range as the worksheet now holds it, each row's cells
// taken as their values (a formula without one as its text), through the
// same row selection as every other format.
// `current` is the worksheet's editor while it stands for the worksheet's
// text; without one the text is read again.
Result<std::vector<bool>> rows_left_out(const ReplayedWorksheet& worksheet, const std::vector<std::uint64_t>& columns,
                                        const ExportOptions& options, const WorksheetEditor* current,
                                        const PackageEdits& edits) {
  using Rows = Result<std::vector<bool>>;
  std::vector<bool> left_out;
  if (!options.skipDuplicates && !options.skipEmptyRows && options.includeHeader) return left_out;
  std::unique_ptr<WorksheetEditor> parsed;
  if (current == nullptr) {
    auto text = worksheet_text(worksheet, edits);
    if (!text) return Rows(text.status());
    auto reparsed = WorksheetEditor::parse(text.take(), worksheet.shared_strings, 0);
    if (!reparsed) return Rows::failure("Sheet \"" + worksheet.sheet + "\" cannot be read: " + reparsed.message());
    parsed = reparsed.take();
  }
  const WorksheetEditor& editor = parsed ? *parsed : *current;
  const UsedRange& range = editor.used_range();
  std::uint64_t last = range.empty ? worksheet.first_row : std::max<std::uint64_t>(range.last_row, worksheet.first_row);
  if (!options.skipDuplicates && columns.empty()) {
    // Only whole rows are looked at: a row is empty unless it holds a formula
    // or a value that is not blank, which the worksheet's scan tells.
    const auto& filled = editor.filled_rows();
    for (std::uint64_t row = worksheet.first_row; row <= last; ++row) {
      const bool header = row == worksheet.first_row;
      left_out.push_back(header ? !options.includeHeader
                                : options.skipEmptyRows &&
                                      !std::binary_search(filled.begin(), filled.end(), static_cast<std::uint32_t>(row)));
    }
    return left_out;
  }
  SheetRowSelector selector(columns, options);
  ExportRow selected;
  std::vector<std::string> cells;
  for (std::uint64_t row = worksheet.first_row; row <= last; ++row) {
    cells.clear();
    for (const auto& [column, content] : editor.row_contents(static_cast<std::uint32_t>(row))) {
      if (column < worksheet.first_column) continue;
      const std::uint64_t at = column - worksheet.first_column;
      if (cells.size() <= at) cells.resize(at + 1);
      cells[at] = content;
    }
    left_out.push_back(!selector.select_into(row - worksheet.first_row, cells, selected));
  }
  return left_out;
}

// Adds the styles part to a workbook that had none, beside its workbook part.
Status add_styles_part(const ZipPackage& package, const std::string& workbook_part, std::string content,
                       PackageEdits& edits) {
  const auto slash = workbook_part.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : workbook_part.substr(0, slash + 1);
  std::string part = folder + "styles.xml";
  for (int n = 1; package.find(part); ++n) part = folder + "styles" + std::to_string(n) + ".xml";
  return add_workbook_part(package, workbook_part, part, "styles",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml", std::move(content),
                           edits);
}

// The styles part could not be read: a sheet that restyles a cell fails
// the rewrite, since the new formats would replace the stored ones.
Status check_styles_readable(const SourceWorkbook& source, const std::string& sheet) {
  if (!source.styles_failure || !source.styles->changed()) return Status::ok();
  return Status::failure(unreadable_part_text(*source.parts->styles_part,
                                              "the cell formats that the sheet \"" + sheet + "\" restyles",
                                              *source.styles_failure));
}

// Reads whole each worksheet read only as far as the page reaches (a large
// one) that the page changes: one it reshapes, or one that writing its cells
// back (tried on its beginning, with no progress shown) changes. A worksheet
// the page did not change stays unread past its beginning and is copied as
// it is stored.
Status read_changed_worksheets_whole(const std::vector<MultiSheetData>& sheets, const std::vector<std::uint64_t>& columns,
                                     const ExportOptions& options, const std::vector<bool>& reshaped,
                                     SourceWorkbook& source) {
  DiscardingEventSink no_events;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    WorksheetEditor* editor = source.sheet_editors[i];
    if (editor == nullptr || !editor->holds_beginning_only()) continue;
    bool changes = reshaped[i];
    if (!changes) {
      RowProgress unseen(no_events, 0);
      auto tried = write_sheet(sheets[i], columns, filter_export_rows(sheets[i].rows, columns, options), *editor,
                               *source.restyle, unseen);
      if (!tried) return tried.status();
      if (Status styles = check_styles_readable(source, sheets[i].name); !styles) return styles;
      changes = editor->changed();
    }
    if (!changes) continue;
    const std::string& part = source.sheet_parts[i];
    auto whole = read_whole_worksheet(source, part, sheets[i].name, rows_reached(sheets, sheets[i].name),
                                      reshaped[i] ? kMaxReshapedWorksheetBytes : kMaxChangedWorksheetBytes);
    if (!whole) return whole.status();
    for (WorksheetEditor*& other : source.sheet_editors) {
      if (other == editor) other = whole.value().get();
    }
    source.worksheets[part] = whole.take();
  }
  return Status::ok();
}

}  // namespace

RewriteOutcome rewrite_source_workbook(const std::vector<MultiSheetData>& sheets,
                                       const std::vector<std::uint64_t>& columns, const std::string& source_path,
                                       const std::string& destination_path, const ExportOptions& options,
                                       const AppendedSourceRows& appended, EventSink& app) {
  SourceWorkbook source;
  if (RewriteOutcome read = read_source(sheets, source_path, source); read.kind != RewriteOutcome::Kind::Written) {
    return read;
  }
  PackageEdits edits;

  // A sheet sent with the grid's operations moves its worksheet as they
  // moved the grid, one after another, and the workbook's addresses with it.
  std::vector<std::optional<ReplayedPageSheet>> replayed(sheets.size());
  auto replayed_worksheet = [&](std::size_t i) {
    return ReplayedWorksheet{*source.package, *source.parts, source.shared_strings, source.sheet_parts[i],
                             sheets[i].name, replayed[i]->first_row, replayed[i]->first_column};
  };
  std::set<std::string> replayed_parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!source.sheet_editors[i] || !sheets[i].operations || replayed_parts.contains(source.sheet_parts[i])) continue;
    replayed_parts.insert(source.sheet_parts[i]);
    if (!sheets[i].operations->empty() && source.sheet_editors[i]->holds_beginning_only()) {
      // Operations move every row: the worksheet is read whole.
      const std::string& part = source.sheet_parts[i];
      auto whole = read_whole_worksheet(source, part, sheets[i].name, rows_reached(sheets, sheets[i].name),
                                        kMaxReshapedWorksheetBytes);
      if (!whole) return outcome(RewriteOutcome::Kind::Failed, whole.status());
      for (WorksheetEditor*& other : source.sheet_editors) {
        if (other == source.worksheets[part].get()) other = whole.value().get();
      }
      source.worksheets[part] = whole.take();
    }
    const UsedRange range = source.sheet_editors[i]->used_range();
    replayed[i].emplace(ReplayedPageSheet{GridReplay(0, 0, 0), range.empty ? 1u : range.first_row,
                                          range.empty ? 1u : range.first_column});
    auto replay = replay_grid_operations(replayed_worksheet(i), sheets[i], *source.sheet_editors[i], edits);
    if (!replay) return outcome(RewriteOutcome::Kind::Failed, replay.status());
    replayed[i]->replay = replay.take();
  }
  // The page sheets' worksheets that moved are read again as they now stand.
  for (auto& [part, editor] : source.worksheets) {
    const auto moved = edits.replaced.find(source.package->find(part).value_or(part));
    if (moved == edits.replaced.end()) continue;
    std::uint64_t page_rows = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (source.sheet_parts[i] != part) continue;
      page_rows = std::max(page_rows, replayed[i] ? replayed[i]->replay.rows() : rows_reached(sheets, sheets[i].name));
    }
    auto parsed = WorksheetEditor::parse(moved->second, source.shared_strings, page_rows);
    if (!parsed) return outcome(RewriteOutcome::Kind::Failed, parsed.status());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (source.sheet_editors[i] == editor.get()) source.sheet_editors[i] = parsed.value().get();
    }
    editor = parsed.take();
  }

  // Each other sheet is written cell by cell where the page holds the cells
  // where they were read, or replaced whole where the page reshaped it.
  std::vector<bool> reshaped(sheets.size(), false);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (source.sheet_editors[i] && !sheets[i].operations) {
      reshaped[i] = !writes_cell_by_cell(sheets[i], *source.sheet_editors[i]);
    }
  }
  if (Status completed = read_changed_worksheets_whole(sheets, columns, options, reshaped, source); !completed) {
    return outcome(RewriteOutcome::Kind::Failed, completed);
  }

  // Where the reshaped sheets' rows and columns went, known before any is
  // written, since formulas of one sheet read the others.
  std::vector<ReshapedSheet> reshaped_sheets(sheets.size());
  ReferenceMoves moves;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!reshaped[i]) continue;
    auto planned = reshaped_sheet(sheets[i], columns, options, appended, source.sheet_editors[i]->used_range());
    if (!planned) return outcome(RewriteOutcome::Kind::Failed, planned.status());
    reshaped_sheets[i] = planned.take();
    moves.add(sheets[i].name, reshaped_sheets[i].moves);
  }
  if (Status tables = add_deleted_table_columns(*source.package, *source.parts, moves); !tables) {
    return outcome(RewriteOutcome::Kind::Failed, tables);
  }

  // The progress total counts the rows written here, and nothing else.
  std::vector<std::vector<ExportRow>> selected_rows(sheets.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!source.sheet_editors[i]) continue;
    if (replayed[i]) {
      // The rows the options choose; the others are deleted.
      replayed[i]->chosen.assign(sheets[i].rows.size(), false);
      for (const ExportRow& row : filter_export_rows(sheets[i].rows, columns, options)) replayed[i]->chosen[row.source_row] = true;
      total += std::count(replayed[i]->chosen.begin(), replayed[i]->chosen.end(), true);
      continue;
    }
    if (reshaped[i]) {
      auto counted = count_export_rows(sheets[i], columns, every_row(options), appended);
      if (!counted) return outcome(RewriteOutcome::Kind::Failed, counted.status());
      total += counted.value();
      continue;
    }
    selected_rows[i] = filter_export_rows(sheets[i].rows, columns, options);
    total += selected_rows[i].size();
  }
  RowProgress progress(app, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));

  bool values_changed = false;
  std::set<std::string> rewritten_sheets;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!source.sheet_editors[i]) continue;
    if (replayed[i]) {
      auto written = write_replayed_sheet(sheets[i], columns, *replayed[i], *source.sheet_editors[i], *source.restyle,
                                          progress);
      if (!written) return outcome(RewriteOutcome::Kind::Failed, written.status());
      values_changed = values_changed || written.value() || !sheets[i].operations->empty();
      continue;
    }
    if (reshaped[i]) {
      Status replaced = replace_sheet(sheets[i], columns, options, appended, reshaped_sheets[i], moves,
                                      *source.sheet_editors[i], *source.restyle, progress);
      if (!replaced) return outcome(RewriteOutcome::Kind::Failed, replaced);
      if (Status styles = check_styles_readable(source, sheets[i].name); !styles) {
        return outcome(RewriteOutcome::Kind::Failed, styles);
      }
      rewritten_sheets.insert(sheets[i].name);
      values_changed = true;
      continue;
    }
    auto written =
        write_sheet(sheets[i], columns, selected_rows[i], *source.sheet_editors[i], *source.restyle, progress);
    if (!written) return outcome(RewriteOutcome::Kind::Failed, written.status());
    if (Status styles = check_styles_readable(source, sheets[i].name); !styles) {
      return outcome(RewriteOutcome::Kind::Failed, styles);
    }
    values_changed = values_changed || written.value();
    selected_rows[i].clear();
  }

  // The rows the options leave out of a replayed sheet, told from its
  // worksheet as it now stands: from its editor while that is unchanged,
  // else from its text once written.
  std::vector<std::optional<std::vector<bool>>> left_out(sheets.size());
  auto find_left_out = [&](std::size_t i, const WorksheetEditor* current) -> Status {
    auto found = rows_left_out(replayed_worksheet(i), columns, options, current, edits);
    if (!found) return found.status();
    left_out[i] = found.take();
    return Status::ok();
  };
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const WorksheetEditor* editor = source.sheet_editors[i];
    if (!replayed[i] || editor->changed()) continue;
    // A large worksheet read only as far as the page reaches keeps its rows.
    if (editor->holds_beginning_only()) {
      left_out[i].emplace();
      continue;
    }
    if (Status found = find_left_out(i, editor); !found) return outcome(RewriteOutcome::Kind::Failed, found);
  }

  // A table whose header cell the page edited renames its column, and the
  // formulas naming that column follow.
  auto renamed_columns = rename_edited_table_columns(*source.package, *source.parts, source.worksheets, edits);
  if (!renamed_columns) return outcome(RewriteOutcome::Kind::Failed, renamed_columns.status());
  source.sheet_editors.clear();
  for (auto& [part, editor] : source.worksheets) {
    if (!editor->changed()) continue;
    // A worksheet read only as far as the page reaches was read whole
    // before anything changed it (read_changed_worksheets_whole).
    if (editor->holds_beginning_only()) {
      return outcome(RewriteOutcome::Kind::Failed,
                     Status::failure(unreadable_part_text(part, "a changed sheet", "it was not read whole")));
    }
    edits.replaced[part] = editor->take_serialized();
    editor.reset();
  }
  if (Status renamed = rename_table_column_formulas(*source.package, *source.parts, renamed_columns.value(), edits);
      !renamed) {
    return outcome(RewriteOutcome::Kind::Failed, renamed);
  }
  if (source.styles->changed()) {
    if (source.parts->styles_part) {
      edits.replaced[*source.parts->styles_part] = source.styles->serialize();
    } else if (Status added = add_styles_part(*source.package, source.parts->workbook_part, source.styles->serialize(), edits);
               !added) {
      return outcome(RewriteOutcome::Kind::Failed, added);
    }
  }
  // The rows the options leave out go from a replayed sheet as the page's
  // Delete Row takes them: references move, references into them are #REF!.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!replayed[i]) continue;
    if (!left_out[i]) {
      if (Status found = find_left_out(i, nullptr); !found) return outcome(RewriteOutcome::Kind::Failed, found);
    }
    if (Status deleted = delete_worksheet_rows(replayed_worksheet(i), *left_out[i], edits); !deleted) {
      return outcome(RewriteOutcome::Kind::Failed, deleted);
    }
    if (std::find(left_out[i]->begin(), left_out[i]->end(), true) != left_out[i]->end()) values_changed = true;
  }
  // Everything else that names a moved cell moves with it.
  if (!moves.empty()) {
    if (Status moved = move_workbook_addresses(*source.package, *source.parts, moves, rewritten_sheets, edits); !moved) {
      return outcome(RewriteOutcome::Kind::Failed, moved);
    }
  }
  // Values that formulas read may have changed, and rewritten cells lost
  // their formulas: the stored results and calculation order are stale.
  if (values_changed) {
    if (Status marked = require_recalculation(*source.package, source.parts->workbook_part, edits); !marked) {
      return outcome(RewriteOutcome::Kind::Failed, marked);
    }
  }
  // Every part copied as stored is read once to its end: a damaged one fails
  // the export here instead of going into the output as if sound.
  if (Status sound = check_copied_parts(*source.package, edits, source.parts_read); !sound) {
    return outcome(RewriteOutcome::Kind::Failed, sound);
  }
  source.package.reset();

  auto save_failed = [&](const Status& failure) {
    return outcome(RewriteOutcome::Kind::Failed,
                   Status::failure(modified_workbook_save_error_to_text(destination_path, failure.message())));
  };
  auto output = AtomicFile::create(destination_path);
  if (!output) return save_failed(output.status());
  if (Status saved = save_edited_package(source_path, output.value().temp_path(), edits); !saved) return save_failed(saved);
  if (Status committed = output.value().commit(); !committed) return save_failed(committed);
  progress.finish();
  return outcome(RewriteOutcome::Kind::Written);
}

}  // namespace qv::xlsx
