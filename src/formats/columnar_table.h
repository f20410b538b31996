// One typed table for the Parquet and Arrow IPC encoders, gathered as a
// sequence of pieces: each piece holds a run of consecutive rows laid out by
// column, typed by what that run alone holds. Pieces are encoded anywhere
// (on worker threads, in any order) and added in row order; the column types
// are known once the last piece is in, and the pieces a later kind overrules
// (integers where a float came later, numbers where a text came later) are
// laid out again in the column's type then. Pieces go into one unnamed
// temporary file, so that a table of any number of rows costs memory by its
// piece, not by its rows; a table kept in memory holds them in a string.
//
// The encoders read the finished table by column and row range (a slice);
// slices of different columns and ranges may be read on several threads at
// once. Where piece bounds fall changes nothing in what a slice holds.
//
//   ColumnarTable table(value_text, ColumnarTable::Store::TemporaryFile);
//   std::string piece; encode_columnar_piece(rows, count, value_text, piece, scratch);   // anywhere
//   auto at = table.store_piece(piece);                                         // anywhere
//   table.add_piece(piece, at.value());                                         // in row order
//   table.finish();
//   write_parquet_file(table, sink, workers);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"
#include "formats/arrow_table.h"
#include "formats/arrow_table_builder.h"
#include "formats/piece_store.h"

namespace qv {

// Receives a file's bytes in order.
using ColumnarSink = std::function<Status(std::string_view bytes)>;

// Writes to a sink, counting the bytes (the offsets that a file's footer names).
class CountingSink {
 public:
  explicit CountingSink(const ColumnarSink& sink) : sink_(sink) {}
  Status write(std::string_view bytes) {
    written_ += bytes.size();
    return sink_(bytes);
  }
  std::uint64_t written() const { return written_; }

 private:
  const ColumnarSink& sink_;
  std::uint64_t written_ = 0;
};

struct ColumnarField {
  std::string name;
  ArrowType type = ArrowType::Utf8;
};

// Writes the text of a boolean, integer or float value into `out`: how a
// Utf8 column stores the numbers and booleans it meets.
using ColumnarValueText = void (*)(const CellValue& value, std::string& out);

// One row handed to the piece encoder: its first `filled` cells; the others,
// up to `width`, are nulls.
struct ColumnarRow {
  const CellValue* cells;
  std::size_t filled;
  std::size_t width;
};

// One column's buffers while a piece is encoded.
struct ColumnarPieceColumn {
  std::string validity, data, tags, integers;
  std::vector<std::uint32_t> ends;
  bool text_too_large = false;
};

// Buffers an encoder reuses from piece to piece (one thread at a time).
struct ColumnarPieceScratch {
  std::string text;
  std::vector<ColumnarPieceColumn> columns;
};

// Encodes rows [0, count) as one piece into `out` (replacing its content).
// A column takes the type of the values this piece holds (the table's rule);
// a column that mixes kinds into Utf8 holds the numbers and booleans as
// `value_text` gives them.
void encode_columnar_piece(const ColumnarRow* rows, std::size_t count, ColumnarValueText value_text, std::string& out,
                           ColumnarPieceScratch& scratch);

// Rows [begin, end) of one column as the encoders read them.
struct ColumnSlice {
  enum Part : unsigned { kValidity = 1, kValues = 2, kTextEnds = 4, kTextBytes = 8 };

  std::uint64_t rows = 0;
  std::uint64_t nulls = 0;            // always counted
  std::vector<std::uint8_t> valid;    // kValidity: one byte per row, 1 where it has a value
  std::string values;                 // kValues: Int64/Float64 8 bytes per row (0 for a null), Boolean one byte (0/1)
  std::vector<std::uint64_t> ends;    // kTextEnds: the end of each row's text in the column's text bytes
  std::uint64_t text_start = 0;       // kTextEnds/kTextBytes: where the slice's text begins in them
  std::string text;                   // kTextBytes: the slice's text bytes

  void clear();
};

class ColumnarTable {
 public:
  using Store = PieceStore::Kind;

  ColumnarTable(ColumnarValueText value_text, Store store);
  ColumnarTable(ColumnarTable&&) = default;

  // Adds the piece of the next rows (from encode_columnar_piece).
  Status add_piece(std::string_view piece);
  // The same in two steps: store_piece may run on any thread, several at
  // once (each stores into a temporary file of its own while the others
  // do); add_piece then takes the pieces in row order, with where each was
  // stored.
  Result<std::uint64_t> store_piece(std::string_view piece);
  Status add_piece(std::string_view piece, std::uint64_t stored_at);

  // Ends the table: one column per cell position met, named "col" and the
  // position, in order of first appearance (a row that reaches new positions
  // appends them in text order of their names: col10 before col2), each of
  // the type its values give over all pieces. The pieces laid out again are
  // laid out on `workers` threads (1: the calling thread alone).
  Status finish(unsigned workers = 1);
  // Ends the table with the given fields, one per cell position in order;
  // each column stores its values in its field's type.
  Status finish(std::vector<ColumnarField> fields);

  std::uint64_t row_count() const { return row_count_; }
  const std::vector<ColumnarField>& fields() const { return fields_; }
  std::uint64_t null_count(std::size_t column) const { return columns_[column].nulls; }
  // The bytes of a Utf8 column's texts, all rows.
  std::uint64_t text_bytes(std::size_t column) const { return columns_[column].text_bytes; }

  // Reads the `parts` (ColumnSlice::Part bits) of rows [begin, end) of a
  // column of the finished table into `out`.
  Status read(std::size_t column, std::uint64_t begin, std::uint64_t end, unsigned parts, ColumnSlice& out) const;

 private:
  // Where a piece keeps one column's buffers (offsets in the store).
  struct PieceColumn {
    std::uint64_t position = 0;
    std::uint8_t kinds = 0;  // ColumnKinds bits
    ArrowType form = ArrowType::Null;
    bool has_nulls = false;
    std::uint64_t values = 0;      // rows with a value
    std::uint64_t validity = 0;    // bits, when has_nulls
    std::uint64_t data = 0;        // Int64/Float64 8 bytes a row; Boolean bits; Utf8 text bytes
    std::uint64_t data_size = 0;
    std::uint64_t ends = 0;        // Utf8: a 4-byte end per row, within the piece's text
    std::uint64_t tags = 0;        // Float64 with integers: bits, 1 where the row held an integer
    std::uint64_t integers = 0;    // ... and those integers in row order, 8 bytes each
    std::uint64_t text_before = 0; // finished: the column's text bytes in earlier pieces
  };
  struct Piece {
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
    std::vector<PieceColumn> columns;  // by position, only those with a value
    const PieceColumn* find(std::uint64_t position) const;
  };
  struct Column {
    std::uint64_t position = 0;
    std::uint64_t nulls = 0;
    std::uint64_t text_bytes = 0;
  };

  Status append_to_store(std::string_view bytes, std::uint64_t& at);
  Status read_store(std::uint64_t at, std::size_t size, char* out) const;
  Status read_bits(std::uint64_t at, std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& out) const;
  Status lay_out_again(PieceColumn& column, std::uint64_t rows, ArrowType type, std::string& staged);
  Status lay_out_pieces_again(std::size_t first, std::size_t end, const std::vector<std::size_t>& column_of_position,
                              std::string& staged);
  Status finish_columns(std::vector<std::uint64_t> order, unsigned workers);

  ColumnarValueText value_text_;
  std::unique_ptr<PieceStore> store_;

  std::vector<Piece> pieces_;
  std::uint64_t row_count_ = 0;
  std::vector<ColumnKinds> kinds_;      // by position
  std::vector<std::size_t> order_;      // positions in order of first appearance
  std::vector<ColumnarField> fields_;   // finished: in column order
  std::vector<Column> columns_;
};

// The finished table of an in-memory one (kept in memory).
Result<ColumnarTable> columnar_table_of(const ArrowTable& table);

}  // namespace qv
