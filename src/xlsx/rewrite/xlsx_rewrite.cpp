#include "xlsx/rewrite/xlsx_rewrite.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "core/atomic_file.h"
#include "export/appended_source_rows.h"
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
#include "xlsx/rewrite/xlsx_rewritable_package.h"
#include "xlsx/rewrite/xlsx_style_table.h"
#include "xlsx/rewrite/xlsx_table_columns.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_worksheet_beginning.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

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
  // The cell formats; a styles part that cannot be read fails the rewrite
  // only if a cell is restyled (the part is otherwise copied as stored).
  std::optional<StyleTable> styles;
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
// this size the rewrite would pass its memory budget (1.5 GB) and fails
// instead. A worksheet whose cells are written back in place takes a little
// more than its text; one whose rows move (inserted, deleted or sorted rows
// and columns) about twice its text, the rows as read and as moved.
constexpr std::uint64_t kMaxChangedWorksheetBytes = 1ull << 30;

// What the trees of the parts the rewrite parses may take together: a
// multiple of the source's size, for a wide sheet's rows, and never less
// than the floor, which every ordinary workbook's parts stay well within.
std::uint64_t xml_tree_budget(std::uint64_t source_bytes) {
  constexpr std::uint64_t kFloor = 128ull << 20;
  constexpr std::uint64_t kPerSourceByte = 128;
  return std::max(kFloor, source_bytes * kPerSourceByte);
}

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

// True when the user inserted, deleted or sorted rows or columns of the sheet.
bool has_operations(const MultiSheetData& sheet) { return sheet.operations && !sheet.operations->empty(); }

// True when a page sheet of this name moves rows or columns: its worksheet
// is then read whole at once, as every row moves.
bool any_operations(const std::vector<MultiSheetData>& sheets, const std::string& name) {
  return std::any_of(sheets.begin(), sheets.end(),
                     [&](const MultiSheetData& sheet) { return sheet.name == name && has_operations(sheet); });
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
  const std::uint64_t held_limit = max_held_part_bytes(*source.package);
  auto too_large = [&](std::uint64_t bytes) {
    return Read::failure(limit <= held_limit ? worksheet_too_large_text(sheet, part, bytes, limit)
                                             : worksheet_too_large_for_package_text(sheet, part, bytes, held_limit,
                                                                                   source.package->file_size()));
  };
  const std::uint64_t stated = stream.value()->stated_size();
  if (stated > std::min(limit, held_limit)) return too_large(stated);
  std::string text;
  // Room for the part and for an edited beginning, so that serializing it
  // in place does not move it.
  text.reserve(stated + (stated > kWholeReadBytes ? (16u << 20) : 0));
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    const std::size_t at = text.size();
    if (at > std::min(limit, held_limit)) return too_large(at);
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
  const std::uint64_t held_limit = max_held_part_bytes(*source.package);
  if (stream.value()->stated_size() <= std::min(kWholeReadBytes, held_limit)) {
    stream.value().reset();
    return read_whole_worksheet(source, part, sheet, page_rows);
  }
  stream.value().reset();
  const std::uint64_t rows = std::max<std::uint64_t>(page_rows, kPageRowLimit);
  auto beginning = read_worksheet_beginning(*source.package, part, source.shared_strings, rows,
                                            std::min(kBeginningLimit, held_limit));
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
  if (Status sound = check_rewritable_package(*source.package, *source.parts); !sound) {
    return outcome(RewriteOutcome::Kind::Failed, sound);
  }
  auto failed = [](std::string text) { return outcome(RewriteOutcome::Kind::Failed, Status::failure(std::move(text))); };
  if (const auto& part = source.parts->shared_strings_part) {
    auto strings = SharedStrings::read(*source.package, *part);
    if (!strings) return failed(unreadable_part_text(*part, "the texts of every sheet", strings.message()));
    source.shared_strings = strings.take();
  }
  // The styles part is read only when the page's styles are compared with
  // the loader's, and held as a tree only when a cell is restyled.
  const ZipPackage& opened = *source.package;
  const std::optional<std::string> styles_part = source.parts->styles_part;
  if (styles_part) {
    source.styles.emplace(
        StyleTable::of_part([&opened, styles_part] { return read_held_part(opened, *styles_part); }, *styles_part));
  } else {
    source.styles.emplace(StyleTable::empty());
  }
  source.restyle.emplace(*source.styles, [&opened, styles_part] {
    // A styles part the reader cannot read gave the page no styles: every
    // format then shows as the empty style, as the loader sent it; without
    // a styles part, as the loader showed a workbook without one.
    if (!styles_part) return StylesTable();
    auto read = StylesTable::read(opened, *styles_part);
    return read ? read.take() : StylesTable();
  });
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
      const std::uint64_t page_rows = rows_reached(sheets, sheet.name);
      auto read = any_operations(sheets, sheet.name) ? read_whole_worksheet(source, match->part, sheet.name, page_rows)
                                                     : read_worksheet(source, match->part, sheet.name, page_rows);
      if (!read) return outcome(RewriteOutcome::Kind::Failed, read.status());
      editor = read.take();
    }
    source.sheet_editors.push_back(editor.get());
    source.sheet_parts.push_back(match->part);
  }
  return outcome(RewriteOutcome::Kind::Written);
}

// Reads the worksheet of page sheet `i` whole, up to `limit` bytes, in place
// of the editor that held only its beginning, for every page sheet it serves.
Status read_sheet_whole(const std::vector<MultiSheetData>& sheets, std::size_t i, std::uint64_t limit,
                        SourceWorkbook& source) {
  const std::string& part = source.sheet_parts[i];
  auto whole = read_whole_worksheet(source, part, sheets[i].name, rows_reached(sheets, sheets[i].name), limit);
  if (!whole) return whole.status();
  const WorksheetEditor* beginning = source.worksheets[part].get();
  for (WorksheetEditor*& other : source.sheet_editors) {
    if (other == beginning) other = whole.value().get();
  }
  source.worksheets[part] = whole.take();
  return Status::ok();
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

// Fails when the page's edits changed an array formula of the sheet in part.
Status check_arrays_whole(const std::string& sheet, const WorksheetEditor& editor) {
  const auto array = editor.array_edited_in_part();
  if (!array) return Status::ok();
  return Status::failure(array_edited_in_part_text(sheet, array->cell, array->range));
}

// A page sheet replayed on its worksheet: where the grid's rows and columns
// ended up, where they start in the worksheet, and the page's rows to
// compare with the worksheet's.
struct ReplayedPageSheet {
  GridReplay replay;
  std::uint32_t first_row = 1, first_column = 1;
  std::vector<ExportRow> chosen;
};

// The page's rows compared with the worksheet's: every one, but the header
// row where Include Header is off. The skip options leave no row out: a row
// the user emptied, or made a copy of another, is written like any other,
// and one the user did not change differs from its cells nowhere.
std::vector<ExportRow> compared_rows(const TextRows& rows, const std::vector<std::uint64_t>& columns,
                                     const ExportOptions& options) {
  ExportOptions every_row;
  every_row.includeHeader = options.includeHeader;
  every_row.skipEmptyRows = false;
  every_row.skipDuplicates = false;
  return filter_export_rows(rows, columns, every_row);
}

// The grid shows a sheet without a header as the placeholder columns A, B,
// C. Such a cell is no cell of the worksheet while it holds its placeholder.
bool holds_placeholder(const MultiSheetData& sheet, const GridReplay& replay, std::size_t column,
                       std::string_view text) {
  if (!sheet.sourceRows || sheet.sourceRows->empty() || sheet.sourceRows->front()) return false;
  const auto& origins = replay.column_origins();
  if (column >= origins.size() || !origins[column]) return false;
  return text == column_name(static_cast<std::uint32_t>(*origins[column] + 1));
}

bool comes_before(const CellAddress& a, const CellAddress& b) {
  return std::tie(a.row, a.column) < std::tie(b.row, b.column);
}

// Adds to `notes` the cells of `written` that a merged range of the
// worksheet covers but does not start at: a spreadsheet shows only a
// merge's first cell, so their values are in the file unseen.
void tell_written_under_merges(const std::string& sheet, const WorksheetEditor& editor,
                               std::vector<CellAddress> written, ExportNotes& notes) {
  if (written.empty()) return;
  std::sort(written.begin(), written.end(), comes_before);
  std::vector<std::pair<CellAddress, std::string>> hidden;  // each cell and its merge
  for (const std::string& merge : editor.merged_ranges()) {
    const auto range = parse_cell_range(merge);
    if (!range) continue;
    const CellAddress first{std::min(range->first.row, range->second.row),
                            std::min(range->first.column, range->second.column)};
    const CellAddress last{std::max(range->first.row, range->second.row),
                           std::max(range->first.column, range->second.column)};
    for (auto at = std::lower_bound(written.begin(), written.end(), first, comes_before);
         at != written.end() && at->row <= last.row; ++at) {
      const bool covered = at->column >= first.column && at->column <= last.column;
      if (covered && !(at->row == first.row && at->column == first.column)) hidden.emplace_back(*at, merge);
    }
  }
  if (hidden.empty()) return;
  std::sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) { return comes_before(a.first, b.first); });
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& [cell, merge] : hidden) named.emplace_back(cell_address_text(cell), merge);
  notes.push_back(written_under_merges_text(sheet, named));
}

// Writes the page's rows over the worksheet's, at the places the operations
// took them: only cells whose text no longer stands for the cell's value, and
// styles that are no longer the cell's, so a row the user did not change
// keeps what the worksheet holds. The header row, where the options leave it
// out, and the cells of columns not chosen keep what the worksheet holds.
// `notes`, where given, gets the written cells that merged cells hide.
// Returns whether a value changed.
Result<bool> write_replayed_sheet(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                                  const ReplayedPageSheet& replayed, WorksheetEditor& editor, CellRestyle& restyle,
                                  RowProgress& progress, ExportNotes* notes) {
  if (Status hidden = hide_unselected_columns(sheet, columns, replayed.first_column, editor); !hidden) {
    return Result<bool>::failure(hidden.message());
  }
  const std::vector<std::uint64_t> positions = replayed.replay.grid_rows();
  bool values_changed = false;
  const std::vector<std::uint64_t> every_column;
  std::vector<std::uint64_t> row_columns;
  std::vector<CellAddress> written_cells;  // given a value that is not empty
  for (const ExportRow& chosen : replayed.chosen) {
    progress.before_row();
    const std::uint64_t i = chosen.source_row;
    if (i >= positions.size()) continue;
    const auto& row = sheet.rows[i];
    // The grid column of each chosen cell. A chosen index past the row's end
    // selects nothing, so the cells after it belong to the next indices.
    row_columns.clear();
    for (const std::uint64_t c : columns) {
      if (c < row.size()) row_columns.push_back(c);
    }
    const std::uint64_t target_row = replayed.first_row + positions[i];
    for (std::size_t k = 0; k < chosen.cells.size(); ++k) {
      const std::uint64_t c = columns.empty() ? k : row_columns[k];
      const std::uint64_t target_column = replayed.first_column + c;
      if (i == 0 && holds_placeholder(sheet, replayed.replay, c, row[c])) continue;
      if (!cell_within_limits(target_row - 1, target_column - 1)) {
        if (row[c].empty()) continue;
        return Result<bool>::failure(std::string(kCellOutsideLimitsText));
      }
      const auto r = static_cast<std::uint32_t>(target_row);
      const auto col = static_cast<std::uint32_t>(target_column);
      // The format the cell showed on the page, taken before its value changes.
      const std::uint32_t shown = editor.format_index(r, col);
      const bool written = editor.differs(r, col, row[c]);
      if (written) {
        if (Status set = editor.set_value(r, col, row[c]); !set) return Result<bool>::failure(set.message());
        values_changed = true;
        if (!row[c].empty()) written_cells.push_back({r, col});
      }
      std::uint32_t format = shown;
      if (const nlohmann::json* style = export_cell_style(sheet, i, every_column, c)) {
        format = restyle.format_for(shown, *style);
      }
      // A written cell keeps the format it showed, also where that was its
      // column's or row's and not its own.
      if (format != shown || written) editor.set_format_index(r, col, format);
    }
  }
  if (Status arrays = check_arrays_whole(sheet.name, editor); !arrays) return Result<bool>::failure(arrays.message());
  if (notes) tell_written_under_merges(sheet.name, editor, written_cells, *notes);
  return values_changed;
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
  const auto& failure = source.styles->failure();
  if (!failure) return Status::ok();
  return Status::failure(unreadable_part_text(*source.parts->styles_part,
                                              "the cell formats that the sheet \"" + sheet + "\" restyles", *failure));
}

// Reads whole each worksheet read only as far as the page reaches (a large
// one) whose cells the page changes, told by writing them back on its
// beginning with no progress shown. A worksheet the page did not change
// stays unread past its beginning and is copied as it is stored.
Status read_changed_worksheets_whole(const std::vector<MultiSheetData>& sheets, const std::vector<std::uint64_t>& columns,
                                     const std::vector<std::optional<ReplayedPageSheet>>& replayed,
                                     SourceWorkbook& source) {
  DiscardingEventSink no_events;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    WorksheetEditor* editor = source.sheet_editors[i];
    if (editor == nullptr || !replayed[i] || !editor->holds_beginning_only()) continue;
    RowProgress unseen(no_events, 0);
    auto tried = write_replayed_sheet(sheets[i], columns, *replayed[i], *editor, *source.restyle, unseen, nullptr);
    if (!tried) return tried.status();
    if (Status styles = check_styles_readable(source, sheets[i].name); !styles) return styles;
    if (!editor->changed()) continue;
    if (Status whole = read_sheet_whole(sheets, i, kMaxChangedWorksheetBytes, source); !whole) return whole;
  }
  return Status::ok();
}

}  // namespace

RewriteOutcome rewrite_source_workbook(const std::vector<MultiSheetData>& sheets,
                                       const std::vector<std::uint64_t>& columns, const std::string& source_path,
                                       const std::string& destination_path, const ExportOptions& options,
                                       EventSink& app) {
  std::error_code no_size;
  const XmlTreeBudget trees(xml_tree_budget(std::filesystem::file_size(source_path, no_size)));
  SourceWorkbook source;
  if (RewriteOutcome read = read_source(sheets, source_path, source); read.kind != RewriteOutcome::Kind::Written) {
    return read;
  }
  PackageEdits edits;
  ExportNotes notes;  // what the written file could not keep as the page showed it

  // Each page sheet moves its worksheet as the grid's operations moved the
  // grid, one after another, and the workbook's addresses with it; a sheet
  // without operations stays as it is.
  std::vector<std::optional<ReplayedPageSheet>> replayed(sheets.size());
  auto replayed_worksheet = [&](std::size_t i) {
    return ReplayedWorksheet{*source.package, *source.parts, source.shared_strings, source.sheet_parts[i],
                             sheets[i].name, replayed[i]->first_row, replayed[i]->first_column};
  };
  std::set<std::string> replayed_parts;
  MovedWorksheets moved;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!source.sheet_editors[i] || replayed_parts.contains(source.sheet_parts[i])) continue;
    replayed_parts.insert(source.sheet_parts[i]);
    if (has_operations(sheets[i]) && source.sheet_editors[i]->holds_beginning_only()) {
      // Operations move every row: the worksheet is read whole.
      if (Status whole = read_sheet_whole(sheets, i, kMaxChangedWorksheetBytes, source); !whole) {
        return outcome(RewriteOutcome::Kind::Failed, whole);
      }
    }
    const UsedRange range = source.sheet_editors[i]->used_range();
    replayed[i].emplace(ReplayedPageSheet{GridReplay(0, 0, 0), range.empty ? 1u : range.first_row,
                                          range.empty ? 1u : range.first_column, {}});
    auto replay =
        replay_grid_operations(replayed_worksheet(i), sheets[i], *source.sheet_editors[i], moved, edits, notes);
    if (!replay) return outcome(RewriteOutcome::Kind::Failed, replay.status());
    replayed[i]->replay = replay.take();
    replayed[i]->chosen = compared_rows(sheets[i].rows, columns, options);
  }
  // The page sheets' worksheets that moved stand as the operations left
  // them, the rows of their page sheets held for the page's cells.
  for (auto& [part, worksheet] : moved) {
    std::set<std::uint32_t> page_rows;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      if (source.sheet_parts[i] != part || !replayed[i]) continue;
      for (const std::uint64_t position : replayed[i]->replay.grid_rows()) {
        const std::uint64_t row = replayed[i]->first_row + position;
        if (row <= kMaxRows) page_rows.insert(static_cast<std::uint32_t>(row));
      }
    }
    if (Status held = worksheet.editor->hold_rows({page_rows.begin(), page_rows.end()}); !held) {
      return outcome(RewriteOutcome::Kind::Failed,
                     Status::failure(unreadable_part_text(part, of_sheet(worksheet.sheet), held.message())));
    }
    std::unique_ptr<WorksheetEditor>& editor = source.worksheets[part];
    for (WorksheetEditor*& other : source.sheet_editors) {
      if (other == editor.get()) other = worksheet.editor.get();
    }
    editor = std::move(worksheet.editor);
  }
  moved.clear();
  if (Status completed = read_changed_worksheets_whole(sheets, columns, replayed, source); !completed) {
    return outcome(RewriteOutcome::Kind::Failed, completed);
  }

  // The progress total counts the rows written here, and nothing else.
  std::uint64_t total = 0;
  for (const auto& sheet : replayed) {
    if (sheet) total += sheet->chosen.size();
  }
  RowProgress progress(app, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));

  bool values_changed = false;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!replayed[i]) continue;
    auto written =
        write_replayed_sheet(sheets[i], columns, *replayed[i], *source.sheet_editors[i], *source.restyle, progress,
                             &notes);
    if (!written) return outcome(RewriteOutcome::Kind::Failed, written.status());
    if (Status styles = check_styles_readable(source, sheets[i].name); !styles) {
      return outcome(RewriteOutcome::Kind::Failed, styles);
    }
    values_changed = values_changed || written.value() || has_operations(sheets[i]);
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
  // Values that formulas read may have changed, and rewritten cells lost
  // their formulas: the stored results and calculation order are stale.
  if (values_changed) {
    if (Status marked = require_recalculation(*source.package, source.parts->workbook_part, edits); !marked) {
      return outcome(RewriteOutcome::Kind::Failed, marked);
    }
  }
  // A part refused for its tree's size fails the rewrite even where the
  // reader of that part went on without it.
  if (const auto& refused = trees.failure()) {
    return outcome(RewriteOutcome::Kind::Failed,
                   Status::failure(unreadable_related_part_text(*refused)));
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
  RewriteOutcome written = outcome(RewriteOutcome::Kind::Written);
  written.notes = std::move(notes);
  return written;
}

}  // namespace qv::xlsx
