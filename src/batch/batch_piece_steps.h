// The steps of the batch row pipeline that need nothing of earlier rows
// (the column choice, the blanks at a row's end, the empty-row test, the
// duplicate key) run over a whole piece of rows on the reading worker that
// typed it; for a row encoder whose bytes do not depend on the row number,
// the rows are encoded there too. What they find waits with the piece for
// the ordered stage (batch_encoded_pass.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "core/cell_value.h"
#include "reading/read_source_rows.h"

namespace qv {

// A run of blank rows (rows of the used range without cells), one entry of a
// prepared piece standing for `length` equal rows.
struct BlankRun {
  std::size_t entry;
  std::uint64_t length;
};

// What the steps that need nothing of earlier rows make of a piece, on the
// reading worker that typed it: the rows they accept, in order, as the
// format will see them, and what the ordered stage needs of each.
struct PreparedPiece final : RowPiece::Work {
  std::vector<BlockRow> rows;
  std::vector<std::uint64_t> at;                     // each entry's place among the piece's rows, from 0
  std::vector<const std::vector<CellValue>*> whole;  // the source row, when it is the selection whole and wanted
  std::vector<BlankRun> runs;                        // entries that stand for runs of blank rows
  std::vector<CellValue> selected;                   // the chosen columns' cells, when columns are chosen
  std::vector<std::size_t> selected_at;              // each entry's first cell in `selected`
  std::string keys;                                  // the duplicate keys, one after another
  std::vector<std::size_t> key_ends;
  std::vector<std::size_t> key_hashes;
  std::size_t filled_cells = 0, blanks = 0;          // of the accepted rows
  // Encoded on the worker where the rows' numbers do not matter: each
  // entry's bytes (a blank run's for one of its rows), one after another.
  bool encoded = false;
  std::string bytes;
  std::vector<std::size_t> byte_ends;
  BatchEncodeScratch scratch;

  void clear() {
    rows.clear();
    at.clear();
    whole.clear();
    runs.clear();
    selected.clear();
    selected_at.clear();
    keys.clear();
    key_ends.clear();
    key_hashes.clear();
    filled_cells = blanks = 0;
    encoded = false;
    bytes.clear();
    byte_ends.clear();
  }
  std::string_view key(std::size_t entry) const { return part(keys, key_ends, entry); }
  std::size_t bytes_begin(std::size_t entry) const { return entry == 0 ? 0 : byte_ends[entry - 1]; }
  std::string_view bytes_of(std::size_t entry) const { return part(bytes, byte_ends, entry); }

  static std::string_view part(const std::string& all, const std::vector<std::size_t>& ends, std::size_t entry) {
    const std::size_t begin = entry == 0 ? 0 : ends[entry - 1];
    return std::string_view(all).substr(begin, ends[entry] - begin);
  }
};

// The duplicate set of a pass: each distinct key once, its text kept in
// large chunks and its hash worked out before (on the reading workers), so
// that the ordered stage only looks it up.
class DuplicateSet {
 public:
  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // Whether `key` (whose hash is `hash`) is new; it is kept from now on.
  bool insert(std::string_view key, std::size_t hash);

 private:
  struct Key {
    std::string_view text;
    std::size_t hash;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const { return a.text == b.text; }
  };
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

  std::unordered_set<Key, KeyHash, KeyEqual> keys_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunk_left_ = 0;
  char* chunk_at_ = nullptr;
};

// The pass's settings that the steps of one row read.
struct PieceSteps {
  const std::vector<std::uint64_t>& columns;
  bool skip_empty_rows;
  bool skip_duplicates;
  bool want_whole;  // the source row is kept with each row, for a row check that takes it
  const CellValue& blank;
  // Each accepted row can be encoded as the row numbered `same_from`.
  const BatchRowEncoder* early_encoder;
  std::uint64_t same_from;

  // How many cells a row of `row_width` cells has selected.
  std::size_t selection_width(std::size_t row_width) const;
  // The piece's accepted rows into `out`; with `encode`, their bytes too.
  void prepare(const RowPiece& piece, PreparedPiece& out, bool encode) const;

 private:
  void add_blank_run(PreparedPiece& out, std::uint64_t at, std::uint64_t length,
                     const std::vector<CellValue>* blank_row) const;
  void add_row(PreparedPiece& out, std::uint64_t at, const std::vector<CellValue>& row, std::size_t filled) const;
  void add_entry(PreparedPiece& out, const BlockRow& row, std::uint64_t at, const std::vector<CellValue>* source,
                 std::size_t offset) const;
};

}  // namespace qv
