/*
 * Moves the cell references of formulas, ranges and single cells after rows or columns of sheets
 * were inserted, deleted or sorted. AxisMoves maps one axis's old positions to new ones.
 * ReferenceMoves holds a SheetMoves per changed sheet and finds it by case-folded name. It splits
 * formula text with formula_pieces and rewrites each reference, with its optional sheet qualifier
 * and second end, from the moves of its sheet. Deleted table columns are handled as a second pass
 * over the moved text.
 */
#include "xlsx/rewrite/xlsx_reference_moves.h"

#include <algorithm>

#include "xlsx/xlsx_formula_pieces.h"
#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

// after_shift_ is signed: with count 4 and new_count 3 it is -1, so every position past the held
// ones moves up by one.
AxisMoves::AxisMoves(std::uint32_t first, std::uint64_t count, std::vector<std::pair<std::uint32_t, std::uint32_t>> kept,
                     std::uint64_t new_count, std::uint32_t limit)
    : first_(first),
      count_(count),
      after_shift_(static_cast<std::int64_t>(new_count) - static_cast<std::int64_t>(count)),
      limit_(limit),
      kept_(std::move(kept)) {
  // An axis moves when the held block changed size, lost a position or sent a kept position
  // elsewhere; when false, every lookup below returns its input and the limit is never applied.
  moves_ = after_shift_ != 0 || kept_.size() != count_ ||
           std::any_of(kept_.begin(), kept_.end(), [](const auto& pair) { return pair.first != pair.second; });
}

// Example: first 3, count 4 (positions 3..6), kept {(3,3),(5,4),(6,5)}, new count 3. Then 2 stays
// 2, 7 becomes 6, 5 becomes 4, and 4 gives none because no kept pair starts at it.
std::optional<std::int64_t> AxisMoves::unbounded(std::uint32_t from) const {
  if (!moves_ || from < first_) return from;
  if (from >= first_ + count_) return static_cast<std::int64_t>(from) + after_shift_;
  // kept_ is ascending by source, so a binary search finds the pair for `from` if there is one.
  const auto found = std::lower_bound(kept_.begin(), kept_.end(), from,
                                      [](const auto& pair, std::uint32_t value) { return pair.first < value; });
  if (found == kept_.end() || found->first != from) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> AxisMoves::position(std::uint32_t from) const {
  const auto to = unbounded(from);
  // A place below 1, or above the limit when something moved, is off the sheet and counts as gone.
  if (!to || *to < 1 || (moves_ && *to > limit_)) return std::nullopt;
  return static_cast<std::uint32_t>(*to);
}

// Outside the held block a position is its own answer; inside, it is the next kept source at or
// after it, or first_ + count_ (the first position past the block) when none is left.
std::optional<std::uint32_t> AxisMoves::first_kept_from(std::uint32_t from) const {
  if (!moves_ || from < first_ || from >= first_ + count_) return from;
  const auto found = std::lower_bound(kept_.begin(), kept_.end(), from,
                                      [](const auto& pair, std::uint32_t value) { return pair.first < value; });
  if (found != kept_.end()) return found->first;
  return static_cast<std::uint32_t>(first_ + count_);
}

// Mirror of first_kept_from: the last kept source at or before `to`, else first_ - 1; none when
// the block starts at position 1 and nothing in it survives up to `to`.
std::optional<std::uint32_t> AxisMoves::last_kept_to(std::uint32_t to) const {
  if (!moves_ || to < first_ || to >= first_ + count_) return to;
  const auto found = std::upper_bound(kept_.begin(), kept_.end(), to,
                                      [](std::uint32_t value, const auto& pair) { return value < pair.first; });
  if (found != kept_.begin()) return std::prev(found)->first;
  if (first_ > 1) return first_ - 1;
  return std::nullopt;
}

// Shrinks first..last to its surviving ends, then maps them. With the example above, 4..4 gives
// low 5 and high 3, so the range is gone; 2..7 maps to 2..6. The checks against last and first
// catch ends pushed outside the asked range.
std::optional<std::pair<std::uint32_t, std::uint32_t>> AxisMoves::interval(std::uint32_t first, std::uint32_t last) const {
  const auto low = first_kept_from(first);
  const auto high = last_kept_to(last);
  if (!low || !high || *low > *high || *low > last || *high < first) return std::nullopt;
  const auto new_first = unbounded(*low);
  const auto new_last = unbounded(*high);
  if (!new_first || !new_last) return std::nullopt;
  // An end past the limit is cut to it, but a range whose first end is past it is dropped; when
  // nothing moved the bound is the larger end, so nothing is cut.
  const std::int64_t bound = moves_ ? limit_ : std::max<std::int64_t>(*new_last, *new_first);
  if (*new_first > bound) return std::nullopt;
  return std::make_pair(static_cast<std::uint32_t>(*new_first),
                        static_cast<std::uint32_t>(std::min<std::int64_t>(*new_last, bound)));
}

namespace {

// Folds only ASCII a-z; every other byte must match exactly.
bool same_sheet_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The sheet a qualifier piece names: a word as it is, a quoted name without
// its quotes and with doubled quotes made single.
std::string sheet_of(const FormulaPiece& piece) {
  if (piece.kind != FormulaPiece::Kind::SheetName) return std::string(piece.text);
  std::string name;
  const std::string_view inner = piece.text.size() >= 2 ? piece.text.substr(1, piece.text.size() - 2) : std::string_view();
  for (std::size_t i = 0; i < inner.size(); ++i) {
    name += inner[i];
    // Skips the second quote of a doubled pair, so 'It''s' reads It's.
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return name;
}

// An axis passed as none is left out, which writes whole-column (A:C) and whole-row (3:5) ranges;
// each end keeps its own $ marks.
void append_part(std::string& out, const RefPart& part, std::optional<std::uint32_t> column, std::optional<std::uint32_t> row) {
  if (column) {
    if (part.column_absolute) out += '$';
    out += column_name(*column);
  }
  if (row) {
    if (part.row_absolute) out += '$';
    out += std::to_string(*row);
  }
}

// Moves one axis of a range's two ends; false when the range's cells on it all went.
bool move_ends(const AxisMoves& axis, std::uint64_t a, std::uint64_t b, std::optional<std::uint32_t>& new_a,
               std::optional<std::uint32_t>& new_b) {
  // The ends are ordered for interval and then put back in their written order, so a reversed
  // range such as B5:B2 stays reversed.
  const auto low = static_cast<std::uint32_t>(std::min(a, b)), high = static_cast<std::uint32_t>(std::max(a, b));
  const auto moved = axis.interval(low, high);
  if (!moved) return false;
  new_a = a <= b ? moved->first : moved->second;
  new_b = a <= b ? moved->second : moved->first;
  return true;
}

// The text of a reference (one part, or a range of two) moved by `moves`;
// none when its cells were all deleted.
std::optional<std::string> moved_reference(const SheetMoves& moves, const RefPart& first, const RefPart* last) {
  std::string out;
  if (last == nullptr) {
    // A lone part must name a cell; a bare column or row yields none.
    if (!first.column || !first.row) return std::nullopt;
    const auto column = moves.columns.position(static_cast<std::uint32_t>(*first.column));
    const auto row = moves.rows.position(static_cast<std::uint32_t>(*first.row));
    if (!column || !row) return std::nullopt;
    append_part(out, first, column, row);
    return out;
  }
  // A range whose ends differ in shape (A1:B) is not moved and yields none.
  if (first.column.has_value() != last->column.has_value() || first.row.has_value() != last->row.has_value()) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> first_column, last_column, first_row, last_row;
  // An axis neither end names, such as the rows of A:C, is not looked at, so a whole-column range
  // follows only column moves.
  if (first.column && !move_ends(moves.columns, *first.column, *last->column, first_column, last_column)) return std::nullopt;
  if (first.row && !move_ends(moves.rows, *first.row, *last->row, first_row, last_row)) return std::nullopt;
  append_part(out, first, first_column, first_row);
  out += ':';
  append_part(out, *last, last_column, last_row);
  return out;
}

bool is_text(const FormulaPiece& piece, std::string_view text) {
  return piece.kind == FormulaPiece::Kind::Verbatim && piece.text == text;
}
bool is_qualifier(const FormulaPiece& piece) {
  return piece.kind == FormulaPiece::Kind::Word || piece.kind == FormulaPiece::Kind::SheetName;
}

}  // namespace

void ReferenceMoves::add(const std::string& sheet, SheetMoves moves) {
  // A sheet with no moves is not stored, so `of` gives null for it and its references are copied
  // unchanged.
  if (!moves.rows.moves() && !moves.columns.moves() && moves.cell_rows.empty()) return;
  sheets_.emplace_back(sheet, std::move(moves));
}

const SheetMoves* ReferenceMoves::of(std::string_view sheet) const {
  // A formula of no sheet passes "" as home, so its unqualified references find no moves.
  if (sheet.empty()) return nullptr;
  // When one name was added twice, the first entry wins.
  for (const auto& [name, moves] : sheets_) {
    if (same_sheet_name(name, sheet)) return &moves;
  }
  return nullptr;
}

void ReferenceMoves::add_deleted_table_column(std::string table, std::string column) {
  deleted_table_columns_.emplace_back(std::move(table), std::move(column));
}

std::string ReferenceMoves::without_deleted_table_columns(std::string text) const {
  // Every table reference holds a bracket, so text without one cannot name a deleted column.
  if (deleted_table_columns_.empty() || text.find('[') == std::string::npos) return text;
  auto deleted = [&](std::string_view table, const std::string& column) {
    for (const auto& [deleted_table, deleted_column] : deleted_table_columns_) {
      if (same_sheet_name(deleted_table, table) && same_sheet_name(deleted_column, column)) return true;
    }
    return false;
  };
  const std::vector<FormulaPiece> pieces = formula_pieces(text);
  std::string out;
  bool changed = false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    // Only a table name followed by its bracketed part is checked; both pieces become one #REF!
    // when any column it names was deleted.
    if (k + 1 < pieces.size() && pieces[k].kind == FormulaPiece::Kind::Word &&
        pieces[k + 1].kind == FormulaPiece::Kind::Table) {
      const std::vector<std::string> columns = table_reference_columns(pieces[k + 1].text);
      if (std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return deleted(pieces[k].text, c); })) {
        out += "#REF!";
        ++k;
        changed = true;
        continue;
      }
    }
    out += pieces[k].text;
  }
  // When nothing was replaced the input comes back as given rather than rebuilt from its pieces.
  return changed ? out : text;
}

std::string ReferenceMoves::formula(std::string_view text, std::string_view home) const {
  // With no sheet moved the text is returned as given and the deleted-column pass does not run.
  if (sheets_.empty()) return std::string(text);
  if (!deleted_table_columns_.empty()) return without_deleted_table_columns(moved_formula(text, home));
  return moved_formula(text, home);
}

std::string ReferenceMoves::moved_formula(std::string_view text, std::string_view home) const {
  const std::vector<FormulaPiece> pieces = formula_pieces(text);
  const std::size_t n = pieces.size();
  std::string out;
  out.reserve(text.size() + 8);
  using Kind = FormulaPiece::Kind;
  for (std::size_t i = 0; i < n;) {
    // A reference: [qualifier "!"] part [":" [qualifier "!"] part].
    std::size_t at = i;
    std::optional<std::string> sheet;
    bool foreign = false;
    // A qualifier counts only when followed by ! and a reference; `at` then points at the
    // reference while `i` stays on the qualifier, so the whole span is copied or replaced
    // together.
    if (is_qualifier(pieces[i]) && i + 2 < n && is_text(pieces[i + 1], "!") && pieces[i + 2].kind == Kind::Reference) {
      sheet = sheet_of(pieces[i]);
      // [1]Sheet!A1 reads another workbook; Jan:Mar!A1 several sheets.
      foreign = (i >= 1 && pieces[i - 1].kind == Kind::Table) ||
                (i >= 2 && is_text(pieces[i - 1], ":") && is_qualifier(pieces[i - 2]));
      at = i + 2;
    }
    // Only an unqualified span reaches here; its single piece is copied and the scan goes on one
    // piece later. The Jan of Jan:Mar!A1 is copied this way.
    if (pieces[at].kind != Kind::Reference) {
      out.append(pieces[i].text);
      ++i;
      continue;
    }
    std::size_t end = at + 1;
    const FormulaPiece* last = nullptr;
    // A second end needs a colon; a qualified one is taken only when it names the same sheet,
    // otherwise the first part moves alone and the rest is read as a reference of its own.
    if (at + 2 < n && is_text(pieces[at + 1], ":")) {
      if (pieces[at + 2].kind == Kind::Reference) {
        last = &pieces[at + 2];
        end = at + 3;
      } else if (sheet && at + 4 < n && is_qualifier(pieces[at + 2]) && is_text(pieces[at + 3], "!") &&
                 pieces[at + 4].kind == Kind::Reference && same_sheet_name(sheet_of(pieces[at + 2]), *sheet)) {
        last = &pieces[at + 4];
        end = at + 5;
      }
    }
    // References into other workbooks, 3-D references, sheets without moves and unqualified
    // references of a formula of no sheet all copy through unchanged.
    const SheetMoves* moves = foreign ? nullptr : of(sheet ? std::string_view(*sheet) : home);
    if (moves == nullptr) {
      for (std::size_t k = i; k < end; ++k) out.append(pieces[k].text);
      i = end;
      continue;
    }
    const auto moved = moved_reference(*moves, pieces[at].part, last ? &last->part : nullptr);
    // A reference that went is #REF!, without the sheet it named.
    if (moved) {
      for (std::size_t k = i; k < at; ++k) out.append(pieces[k].text);
    }
    // end == at + 5 marks the Sheet!A1:Sheet!B2 form; the second qualifier's written text, quotes
    // included, is spliced in after the colon of the moved A1:B2.
    if (moved && last && end == at + 5) {
      // Sheet!A1:Sheet!B2 keeps its form.
      const auto colon = moved->find(':');
      out += moved->substr(0, colon + 1);
      out.append(pieces[at + 2].text);
      out += '!';
      out += moved->substr(colon + 1);
    } else {
      out += moved ? *moved : std::string("#REF!");
    }
    i = end;
  }
  return out;
}

std::optional<std::string> ReferenceMoves::range(std::string_view text, std::string_view home) const {
  // A range has no qualifier of its own and is always read as one of `home`.
  const SheetMoves* moves = of(home);
  if (moves == nullptr) return std::string(text);
  const auto colon = text.find(':');
  const auto first = parse_ref_part(text.substr(0, colon));
  // Text that does not parse as a reference is returned unchanged, not dropped.
  if (!first) return std::string(text);
  if (colon == std::string_view::npos) return moved_reference(*moves, *first, nullptr);
  const auto last = parse_ref_part(text.substr(colon + 1));
  if (!last) return std::string(text);
  auto moved = moved_reference(*moves, *first, &*last);
  // A range that shrank to one cell is written as that cell.
  if (moved) {
    const auto split = moved->find(':');
    // Collapses only when both halves are the same text and name a cell, so $B$2:B2 and A:A stay
    // as written.
    if (split != std::string::npos && moved->substr(0, split) == moved->substr(split + 1) && first->row && first->column) {
      moved->resize(split);
    }
  }
  return moved;
}

std::string ReferenceMoves::range_list(std::string_view text, std::string_view home) const {
  std::string out;
  std::size_t i = 0;
  // Runs of blanks become one blank between kept ranges, and a range that went leaves no blank
  // behind.
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    if (end > i) {
      if (const auto moved = range(text.substr(i, end - i), home)) {
        if (!out.empty()) out += ' ';
        out += *moved;
      }
    }
    i = end;
  }
  return out;
}

std::optional<CellAddress> ReferenceMoves::cell(CellAddress address, std::string_view home) const {
  const SheetMoves* moves = of(home);
  if (moves == nullptr) return address;
  const auto column = moves->columns.position(address.column);
  std::optional<std::uint32_t> row;
  // A sort's row mapping wins over the row moves for a cell, and its row is taken without the
  // limit check that position applies.
  if (const auto found = moves->cell_rows.find(address.row); found != moves->cell_rows.end()) {
    row = found->second;
  } else {
    row = moves->rows.position(address.row);
  }
  if (!column || !row) return std::nullopt;
  // CellAddress takes the row first.
  return CellAddress{*row, *column};
}

}  // namespace qv::xlsx
