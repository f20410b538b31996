/*
 * Runs the row steps that need no earlier rows over a whole piece of rows. prepare walks the
 * piece: each gap becomes one blank-run entry and each row becomes a selection, which add_row
 * trims of trailing blanks and may drop as empty. add_entry records each accepted entry's place,
 * duplicate key, hash and counts. Chosen cells share one vector, so row pointers are set only
 * after all cells are copied; with encode, each entry's bytes follow in entry order.
 */
#include "batch/batch_piece_steps.h"

#include <algorithm>

namespace qv {

bool DuplicateSet::insert(std::string_view key, std::size_t hash) {
  // A key already present is refused before any bytes are copied, so a repeat costs no storage.
  if (keys_.find(Key{key, hash}) != keys_.end()) return false;
  // A key that does not fit in the current chunk starts a new chunk of at least kChunkBytes, or
  // the key's own size when larger. Stored views stay valid because earlier chunks are only added
  // to, never moved.
  if (key.size() > chunk_left_) {
    const std::size_t size = std::max(kChunkBytes, key.size());
    chunks_.push_back(std::make_unique<char[]>(size));
    chunk_at_ = chunks_.back().get();
    chunk_left_ = size;
  }
  std::copy(key.begin(), key.end(), chunk_at_);
  // The set keeps a view of its own copy, so the caller may reuse the buffer it passed.
  keys_.insert(Key{std::string_view(chunk_at_, key.size()), hash});
  chunk_at_ += key.size();
  chunk_left_ -= key.size();
  return true;
}

std::size_t PieceSteps::selection_width(std::size_t row_width) const {
  // Repeated indices each count, and indices past the row count none: columns {0,5,0} on a row of
  // width 3 give 2.
  if (columns.empty()) return row_width;
  return static_cast<std::size_t>(
      std::count_if(columns.begin(), columns.end(), [&](std::uint64_t index) { return index < row_width; }));
}

void PieceSteps::prepare(const RowPiece& piece, PreparedPiece& out, bool encode) const {
  out.clear();
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < piece.count; ++i) {
    // gaps[i] blank rows come before row i, and a gap before the first row is not read; `at` moves
    // past them so each row's place counts the blanks.
    if (i > 0 && piece.gaps != nullptr && (*piece.gaps)[i] > 0) {
      add_blank_run(out, at, (*piece.gaps)[i], piece.blank_row);
      at += (*piece.gaps)[i];
    }
    const std::vector<CellValue>& row = (*piece.rows)[i];
    const std::size_t filled = piece.filled != nullptr ? std::min((*piece.filled)[i], row.size()) : row.size();
    add_row(out, at++, row, filled);
  }
  // The selected cells are in place now: the rows can point at them.
  if (!columns.empty()) {
    // Pointers are taken only now because each push_back into `selected` may reallocate and move
    // the cells copied earlier.
    for (std::size_t e = 0; e < out.rows.size(); ++e) out.rows[e].cells = out.selected.data() + out.selected_at[e];
  }
  if (encode) {
    out.encoded = true;
    out.byte_ends.reserve(out.rows.size());
    for (const BlockRow& row : out.rows) {
      (*early_encoder)(out.bytes, same_from, row, out.scratch);
      out.byte_ends.push_back(out.bytes.size());
    }
  }
}

// Blank rows are all alike: one entry for the run, unless empty rows are skipped.
void PieceSteps::add_blank_run(PreparedPiece& out, std::uint64_t at, std::uint64_t length,
                               const std::vector<CellValue>* blank_row) const {
  // When empty rows are skipped, a run adds no entry, but prepare still advances `at` past it.
  if (skip_empty_rows) return;
  const std::size_t width = selection_width(blank_row->size());
  // The run records the index of the entry that is added next.
  out.runs.push_back({out.rows.size(), length});
  add_entry(out, BlockRow{nullptr, 0, width, &blank}, at, blank_row, out.selected.size());
}

void PieceSteps::add_row(PreparedPiece& out, std::uint64_t at, const std::vector<CellValue>& row,
                         std::size_t filled) const {
  const std::size_t offset = out.selected.size();
  BlockRow selection{row.data(), filled, row.size(), &blank};
  if (!columns.empty()) {
    for (std::uint64_t index : columns) {
      if (index < row.size()) out.selected.push_back(row[static_cast<std::size_t>(index)]);
    }
    // The chosen cells are copied and all count as filled; `cells` is set once all are in place.
    selection = BlockRow{out.selected.data() + offset, out.selected.size() - offset, out.selected.size() - offset,
                         &blank};
  }
  // Trimming makes rows that differ only in trailing blanks give equal keys and counts.
  selection.filled = without_trailing_blanks(selection.cells, selection.filled, blank);
  if (skip_empty_rows && cells_are_empty(selection.cells, selection.filled)) {
    // A dropped row's copied cells are removed, so `selected` holds only accepted entries' cells.
    out.selected.resize(offset);
    return;
  }
  add_entry(out, selection, at, &row, offset);
}

void PieceSteps::add_entry(PreparedPiece& out, const BlockRow& row, std::uint64_t at,
                           const std::vector<CellValue>* source, std::size_t offset) const {
  if (skip_duplicates) {
    const std::size_t begin = out.keys.size();
    append_duplicate_key(out.keys, row.cells, row.filled, row.width);
    out.key_ends.push_back(out.keys.size());
    // The hash is computed here, on the worker, so the ordered stage only looks up the key.
    out.key_hashes.push_back(DuplicateSet::hash_of(std::string_view(out.keys).substr(begin)));
  }
  out.rows.push_back(row);
  out.at.push_back(at);
  if (!columns.empty()) out.selected_at.push_back(offset);
  // With chosen columns the selection is a copy, so no source row is kept.
  if (want_whole) out.whole.push_back(columns.empty() ? source : nullptr);
  out.filled_cells += row.filled;
  out.blanks += row.width - row.filled;
}

}  // namespace qv
