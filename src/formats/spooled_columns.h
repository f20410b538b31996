// The columns of one typed table, filled value by value in the layout the
// Arrow format stores (validity bits; 8-byte integers or floats, boolean
// bits, or text end offsets and text bytes), for the Parquet and Arrow IPC
// encoders. Each buffer is held in memory up to its share of a memory budget
// and goes on into one unnamed temporary file past it, so that a table of
// any number of rows costs the budget, not its size. With no budget the
// buffers stay in memory.
//
// A column gets its values in row order; rows it skips (a shorter row, a
// blank) are nulls, laid down in bulk when its next value comes or when the
// table is finished, so an all-empty stretch costs no work per cell. A Null
// column holds nothing at all.
//
//   SpooledColumns table({{"col0", ArrowType::Int64}, {"col1", ArrowType::Utf8}}, value_text, 64 << 20);
//   table.set(0, row, CellValue(std::int64_t{7})); ...   // rows in order
//   table.finish(row_count);
//   write_arrow_ipc_file(table, sink);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"
#include "core/temporary_file.h"
#include "formats/arrow_table.h"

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

// A byte buffer held in memory up to a limit, then appended to a shared
// temporary file in chunks; read back by offset.
class SpoolBuffer {
 public:
  Status append(std::string_view bytes, TemporaryFile& file, std::size_t limit);
  // Appends `count` copies of `byte`.
  Status append_repeated(char byte, std::uint64_t count, TemporaryFile& file, std::size_t limit);
  // Bytes [offset, offset + size) into `out` (replacing its content).
  Status read(const TemporaryFile& file, std::uint64_t offset, std::size_t size, std::string& out) const;
  std::uint64_t size() const { return spooled_ + tail_.size(); }

 private:
  Status spill_if_over(TemporaryFile& file, std::size_t limit);

  struct Chunk {
    std::uint64_t start;        // offset in the buffer
    std::uint64_t file_offset;  // offset in the temporary file
    std::uint64_t size;
  };
  std::vector<Chunk> chunks_;
  std::uint64_t spooled_ = 0;  // bytes in the file
  std::string tail_;           // the bytes after them
};

// Reads a SpoolBuffer forward from a given offset, a window at a time.
class SpoolReader {
 public:
  SpoolReader(const SpoolBuffer& buffer, const TemporaryFile& file, std::uint64_t offset)
      : buffer_(buffer), file_(file), next_(offset) {}

  // The next `size` bytes (valid until the next call).
  Result<std::string_view> take(std::size_t size);

 private:
  const SpoolBuffer& buffer_;
  const TemporaryFile& file_;
  std::uint64_t next_;
  std::string window_;
  std::size_t at_ = 0;
};

// Bits, least significant first, in a SpoolBuffer; the last byte is added
// when the bits are closed.
class SpoolBits {
 public:
  Status add(bool bit, TemporaryFile& file, std::size_t limit);
  Status add_zeros(std::uint64_t count, TemporaryFile& file, std::size_t limit);
  Status close(TemporaryFile& file, std::size_t limit);
  const SpoolBuffer& bytes() const { return bytes_; }
  std::uint64_t count() const { return count_; }

 private:
  SpoolBuffer bytes_;
  std::uint8_t pending_ = 0;
  std::uint64_t count_ = 0;
};

class SpooledColumns {
 public:
  // Writes the text of a boolean, integer or float value into `out`: how a
  // Utf8 column stores the numbers and booleans it meets.
  using ValueText = void (*)(const CellValue& value, std::string& out);

  // `memory_budget` 0: everything stays in memory.
  SpooledColumns(std::vector<ColumnarField> fields, ValueText value_text, std::size_t memory_budget);

  // The value of column `column` at `row`, rows in increasing order for each
  // column. A null, or a value of another kind than the column's type is
  // taken as the type stores it: an integer in a Float64 column as its
  // float, any value in a Utf8 column as its text; other mixes give a null.
  Status set(std::size_t column, std::uint64_t row, const CellValue& value);
  // Nulls down to `row_count` in every column, and the last bits closed.
  Status finish(std::uint64_t row_count);

  std::uint64_t row_count() const { return row_count_; }
  const std::vector<ColumnarField>& fields() const { return fields_; }
  std::uint64_t null_count(std::size_t column) const { return row_count_ - columns_[column].values; }

  // The buffers of a column, in the Arrow layout (see the top of this file):
  // validity bits, then for Utf8 one 8-byte end offset per row and the text
  // bytes, for Int64 and Float64 8 bytes per row, for Boolean one bit per row.
  const SpoolBuffer& validity(std::size_t column) const { return columns_[column].validity.bytes(); }
  const SpoolBuffer& values(std::size_t column) const;
  const SpoolBuffer& text_ends(std::size_t column) const { return columns_[column].ends; }
  const SpoolBuffer& text_bytes(std::size_t column) const { return columns_[column].data; }
  const TemporaryFile& file() const { return file_; }

 private:
  struct Column {
    std::uint64_t rows = 0;    // rows laid down so far
    std::uint64_t values = 0;  // of which have a value
    SpoolBits validity;
    SpoolBits booleans;
    SpoolBuffer fixed;  // Int64, Float64
    SpoolBuffer ends;   // Utf8
    SpoolBuffer data;   // Utf8
  };

  Status pad_to(Column& column, ArrowType type, std::uint64_t row);

  std::vector<ColumnarField> fields_;
  std::vector<Column> columns_;
  ValueText value_text_;
  std::size_t limit_;  // bytes a buffer holds in memory
  TemporaryFile file_;
  std::uint64_t row_count_ = 0;
  std::string text_;
};

// Builds the spooled form of a whole in-memory table (no budget).
Result<SpooledColumns> spool_arrow_table(const ArrowTable& table);

}  // namespace qv
