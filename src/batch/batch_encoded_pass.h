// A format pass whose rows are turned into bytes on several threads: the
// calling thread reads the sources and runs the row pipeline as
// run_batch_pass does, gathers the accepted rows into blocks, and encoder
// threads turn each block into bytes, which the calling thread writes to
// run.out in the order of the rows. A block's bytes are those the encoder
// gives for its rows one after another, so the output is the same whatever
// the number of threads.
//
// The encoder sees one row at a time and may keep nothing from one row to the
// next: what it needs of the rows before (is this the first row written, the
// n-th style row) comes from the row's number. Checks that depend on the rows
// before (a record's field count against the first one's) run on the calling
// thread, before the row joins a block, and may fail the pass there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_pass.h"
#include "core/cell_value.h"
#include "core/result.h"

namespace qv {

// An accepted row as a block holds it: its first `filled` selected cells;
// the others, up to `width`, are the reader's empty cell `blank`.
struct BlockRow {
  const CellValue* cells;
  std::size_t filled;
  std::size_t width;
  const CellValue* blank;

  std::size_t size() const { return width; }
  const CellValue& operator[](std::size_t i) const { return i < filled ? cells[i] : *blank; }
};

// Reused buffers of one block's encoding (one thread at a time uses them).
struct BatchEncodeScratch {
  std::string text;
  std::vector<std::string> texts;
};

// Appends the bytes of `row` to `out`. `row_number` counts the rows accepted
// before it in the pass (0 for the first).
using BatchRowEncoder =
    std::function<void(std::string& out, std::uint64_t row_number, const BlockRow& row, BatchEncodeScratch& scratch)>;

// Called on the calling thread for each accepted row before it is encoded;
// its first failure stops the pass and is returned.
using BatchRowCheck = std::function<Status(const BatchRow& row)>;

// Where the encoded bytes go, in order (by default run.out).
using BatchBytesSink = std::function<Status(std::string_view bytes)>;

// Reads every source of the run through the row pipeline (as run_batch_pass)
// and writes the encoded rows in order. Returns the first failure: the
// reader's, the check's, or the sink's.
Status run_batch_pass_encoded(BatchRun& run, const BatchRowEncoder& encode, const BatchRowCheck& check = nullptr,
                              const BatchPassForm& form = {}, const BatchBytesSink& sink = nullptr);

// The block form, for formats that turn a whole block of rows into one
// result (columns of arrays, a stretch of sheet XML) rather than row by row.
//
// A block: consecutive accepted rows of the pass, in order, and the count of
// rows accepted before its first. Where blocks are cut depends on the reading
// and on the plan, never on the rows, so a format's output must not depend on
// it: only on the rows and their numbers.
class BatchBlock {
 public:
  BatchBlock(const BlockRow* rows, std::size_t count, std::uint64_t first_row)
      : rows_(rows), count_(count), first_row_(first_row) {}

  std::size_t size() const { return count_; }
  const BlockRow& operator[](std::size_t k) const { return rows_[k]; }
  // Rows accepted before this block in the pass; row k is number first_row() + k.
  std::uint64_t first_row() const { return first_row_; }

 private:
  const BlockRow* rows_;
  std::size_t count_;
  std::uint64_t first_row_;
};

// A format's own result of one block, when bytes alone do not serve.
struct BatchBlockProduct {
  virtual ~BatchBlockProduct() = default;
};

// What encoding one block leaves for its turn. Each slot is reused from
// block to block (so its memory is), and is used by one thread at a time:
// the encoding thread, then the calling thread in `take`.
struct BatchBlockOutput {
  std::string bytes;                            // cleared before each encode
  BatchEncodeScratch scratch;                   // kept as it is
  std::unique_ptr<BatchBlockProduct> product;   // kept as it is; the format creates it
};

struct BatchBlockFormat {
  // On an encoding thread, several blocks at once, each with its own slot.
  // Must not throw away the rows' order; may read the run's constant
  // arguments (columns, cell styles) but no state that `take` changes.
  std::function<void(const BatchBlock& block, BatchBlockOutput& out)> encode;
  // On the calling thread, once per block with at least one row, in row
  // order. By default: out.bytes written to run.out. A failure stops the pass.
  std::function<Status(BatchBlockOutput& out)> take;
  // Each accepted row, in order, on the calling thread, before its block is
  // encoded; its first failure stops the pass and is returned.
  std::function<Status(const BlockRow& row)> check;
};

// Reads every source of the run through the row pipeline and hands the
// accepted rows, block by block, to `format.encode` and then in order to
// `format.take`. Returns the first failure: the reader's, the check's, or the
// take's (the first in row order).
Status run_batch_pass_blocks(BatchRun& run, const BatchBlockFormat& format, const BatchPassForm& form = {});

// The texts of the row's cells (assign_json_value_text) in scratch.texts.
const std::vector<std::string>& block_row_texts(const BlockRow& row, BatchEncodeScratch& scratch);

}  // namespace qv
