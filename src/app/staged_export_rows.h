// The rows and styles of an export's sheets that the page sends ahead of the
// export call, in pieces of a few megabytes ("export_preview_rows"), so that
// no message, and none of the web view's copies of it, holds every cell of
// the page's sheets at once. Each piece is read into the same compact rows as
// an export call's sheets and added to its export's rows here; the export call
// ("export_preview_data" with the export's id) then takes them.
//
// Staged rows belong to the page that sent them (its window; the command test
// host has one page) and never outlive their use: they go when the export call
// takes them (whatever its outcome), when a piece of theirs is refused, when
// the page begins another export (its piece 0), and when the page is gone
// (reloaded or closed). What all pages have staged is bounded: a piece that
// would take it past the bound is refused, and its export dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_style_rows.h"
#include "core/result.h"
#include "core/text_rows.h"

namespace qv {

// One sheet's stretch of rows in a piece: the rows after those sent before
// for the sheet, and their styles (none: the piece gives no styles for it).
struct SheetRowsPiece {
  std::uint64_t sheet = 0;  // the sheet's position in the export call's `sheets`
  TextRows rows;
  std::optional<CellStyleRows> styles;
};

// Every row staged for one sheet.
struct StagedSheet {
  std::uint64_t sheet = 0;
  TextRows rows;
  std::optional<CellStyleRows> styles;  // set when any piece gave styles for the sheet
};

class StagedExports {
 public:
  // Room for a workbook of many wide sheets as the page holds them, and far
  // from what would make the program fail for want of memory.
  static constexpr std::size_t kDefaultLimitBytes = std::size_t{2} << 30;

  explicit StagedExports(std::size_t limit_bytes = kDefaultLimitBytes) : limit_bytes_(limit_bytes) {}
  // The one store of the program's page calls.
  static StagedExports& shared();

  // Adds piece `piece` of export `export_id` of page `page`. Piece 0 begins
  // the export and drops everything else the page had staged; every other
  // piece must follow the one before it, and its sheets must come in
  // `sheets` order, none before the last sheet staged. A refused piece drops
  // its export.
  Status add_piece(std::uint64_t page, std::uint64_t export_id, std::uint64_t piece,
                   std::vector<SheetRowsPiece> sheets);
  // The export's staged sheets in sheet order, taken out of the store; none
  // when the page has staged nothing under that id.
  std::optional<std::vector<StagedSheet>> take(std::uint64_t page, std::uint64_t export_id);
  // Drops what the page had staged for the export / everything the page had staged.
  void drop(std::uint64_t page, std::uint64_t export_id);
  void drop_page(std::uint64_t page);
  // What all pages have staged (texts, offsets and style indexes).
  std::size_t staged_bytes() const;

 private:
  struct Sheet {
    std::uint64_t sheet = 0;
    TextRows rows;
    std::optional<CellStyleRows::Builder> styles;
  };
  struct Export {
    std::uint64_t next_piece = 0;
    std::size_t bytes = 0;
    std::vector<Sheet> sheets;  // in sheet order
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // page, export id

  void drop_locked(std::map<Key, Export>::iterator staged);
  void drop_page_locked(std::uint64_t page);

  const std::size_t limit_bytes_;
  mutable std::mutex mutex_;
  std::map<Key, Export> exports_;
  std::size_t bytes_ = 0;
};

}  // namespace qv
