/*
 * Keeps a map from (page, export id) to staged sheets under one mutex, counting bytes per export
 * and in total. add_piece checks order and size, then appends rows in place; take hands the sheets
 * out and erases the entry. Every removal goes through drop_locked, which keeps the total equal to
 * the sum of the exports' bytes.
 */
#include "app/staged_export_rows.h"

#include "app/command_texts.h"

namespace qv {

namespace {

// Sums the memory_bytes of the rows, plus the styles where present, as the piece's cost before any
// new sheet entries are counted.
std::size_t piece_bytes(const std::vector<SheetRowsPiece>& sheets) {
  std::size_t bytes = 0;
  for (const SheetRowsPiece& sheet : sheets) {
    bytes += sheet.rows.memory_bytes();
    if (sheet.styles) bytes += sheet.styles->memory_bytes();
  }
  return bytes;
}

}  // namespace

StagedExports& StagedExports::shared() {
  static StagedExports store;
  return store;
}

Status StagedExports::add_piece(std::uint64_t page, std::uint64_t export_id, std::uint64_t piece,
                                std::vector<SheetRowsPiece> sheets) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Key key{page, export_id};
  auto staged = exports_.find(key);
  if (piece == 0) {
    // A page runs one export at a time: what it staged before belongs to an
    // export it has given up.
    drop_page_locked(page);
    // The page's earlier entries were just erased, so the new export starts at next_piece 0 with
    // no bytes.
    staged = exports_.emplace(key, Export()).first;
  } else if (staged == exports_.end()) {
    return Status::failure(command_texts::staged_piece_without_export(export_id, piece));
  } else if (piece != staged->second.next_piece) {
    const std::uint64_t due = staged->second.next_piece;
    drop_locked(staged);
    return Status::failure(command_texts::staged_piece_out_of_order(export_id, piece, due));
  }

  Export& exported = staged->second;
  // Each sheet staged counts too, rows or none: a piece of many empty sheets is not free.
  std::size_t added = piece_bytes(sheets);
  // This loop only checks order and creates missing entries. A sheet equal to the last one reuses
  // it, so sheets 2, 2, 3 after a staged sheet 2 add one entry.
  for (const SheetRowsPiece& sheet : sheets) {
    const bool has_last = !exported.sheets.empty();
    const std::uint64_t last = has_last ? exported.sheets.back().sheet : 0;
    if (has_last && sheet.sheet < last) {
      drop_locked(staged);
      return Status::failure(command_texts::staged_sheet_out_of_order(export_id, sheet.sheet, last));
    }
    if (!has_last || sheet.sheet != last) {
      exported.sheets.push_back(Sheet{sheet.sheet, TextRows(), std::nullopt});
      added += sizeof(Sheet);
    }
  }
  // The check is a subtraction so the sum cannot overflow. bytes_ only grows after passing it, so
  // it never exceeds limit_bytes_.
  if (added > limit_bytes_ - bytes_) {
    drop_locked(staged);
    return Status::failure(command_texts::staged_rows_too_large(export_id, limit_bytes_));
  }

  // Each sheet of the piece goes after the rows staged for it before.
  auto target = exported.sheets.begin();
  // target only moves forward. The loop above ensured every sheet of the piece has an entry, in
  // non-decreasing order.
  for (SheetRowsPiece& sheet : sheets) {
    while (target->sheet != sheet.sheet) ++target;
    target->rows.append(std::move(sheet.rows));
    if (sheet.styles) {
      if (!target->styles) target->styles.emplace();
      target->styles->append(*sheet.styles);
    }
  }
  exported.bytes += added;
  bytes_ += added;
  ++exported.next_piece;
  return Status::ok();
}

std::optional<std::vector<StagedSheet>> StagedExports::take(std::uint64_t page, std::uint64_t export_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto staged = exports_.find(Key{page, export_id});
  if (staged == exports_.end()) return std::nullopt;
  std::vector<StagedSheet> sheets;
  sheets.reserve(staged->second.sheets.size());
  for (Sheet& sheet : staged->second.sheets) {
    // The entry is erased afterwards, so a second take for the same id yields none.
    sheet.rows.shrink_to_fit();
    std::optional<CellStyleRows> styles;
    if (sheet.styles) styles = sheet.styles->finish();
    sheets.push_back(StagedSheet{sheet.sheet, std::move(sheet.rows), std::move(styles)});
  }
  drop_locked(staged);
  return sheets;
}

void StagedExports::drop(std::uint64_t page, std::uint64_t export_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto staged = exports_.find(Key{page, export_id}); staged != exports_.end()) drop_locked(staged);
}

void StagedExports::drop_page(std::uint64_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_page_locked(page);
}

std::size_t StagedExports::staged_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void StagedExports::drop_locked(std::map<Key, Export>::iterator staged) {
  bytes_ -= staged->second.bytes;
  exports_.erase(staged);
}

void StagedExports::drop_page_locked(std::uint64_t page) {
  // Keys sort by page first, so lower_bound finds the page's first export. it++ moves on before
  // the erase invalidates the iterator.
  for (auto it = exports_.lower_bound(Key{page, 0}); it != exports_.end() && it->first.first == page;) {
    drop_locked(it++);
  }
}

}  // namespace qv
