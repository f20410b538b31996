#include "batch/batch_encoded_pass.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/helper_threads.h"

namespace qv {
namespace {

// Accepted rows in their order, and, once encoded, their bytes.
struct EncodeBlock {
  struct Row {
    std::size_t offset;  // of its first cell in `cells`
    std::size_t filled;
    std::size_t width;
  };

  // Slots reused from block to block, so that a text cell copied in keeps
  // the memory of the text that was there.
  std::vector<CellValue> cells;
  std::size_t cells_used = 0;
  std::vector<Row> rows;
  std::size_t blanks = 0;
  std::uint64_t first_row = 0;

  std::vector<BlockRow> refs;  // the rows as the format sees them
  BatchBlockOutput output;
  std::exception_ptr error;
  bool done = false;  // set by the encoder threads

  void add(const BatchRow& row, const BatchEncodePlan& plan) {
    const std::size_t filled = row.filled;
    if (cells.size() < cells_used + filled) {
      // Grown once to the block's size, so that rows are copied into slots
      // that are there already (a wide row may take it past that).
      cells.reserve(std::max(plan.block_cells, cells_used) + filled);
      cells.resize(cells_used + filled);
    }
    for (std::size_t i = 0; i < filled; ++i) cells[cells_used + i] = row.cells[i];
    rows.push_back(Row{cells_used, filled, row.cells.size()});
    cells_used += filled;
    blanks += row.cells.size() - filled;
  }

  bool full(const BatchEncodePlan& plan) const {
    return cells_used >= plan.block_cells || rows.size() >= plan.block_cells || blanks >= plan.block_blanks;
  }

  void start(std::uint64_t row_number) {
    cells_used = 0;
    rows.clear();
    blanks = 0;
    first_row = row_number;
    error = nullptr;
  }

  void encode(const BatchBlockFormat& format, const CellValue& blank) {
    output.bytes.clear();
    try {
      refs.clear();
      for (const Row& row : rows) refs.push_back(BlockRow{cells.data() + row.offset, row.filled, row.width, &blank});
      format.encode(BatchBlock(refs.data(), refs.size(), first_row), output);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

// Hands full blocks to the encoder threads and writes their bytes in order.
// At most a few blocks are in hand at a time, so memory does not grow with
// the rows.
class OrderedEncoding {
 public:
  OrderedEncoding(BatchRun& run, const BatchBlockFormat& format, CellValue blank)
      : run_(run),
        format_(format),
        blank_(std::move(blank)),
        in_hand_(2 * std::size_t{run.encode.workers} + 1) {
    if (run.encode.workers > 1) {
      threads_ = std::make_unique<HelperThreads<EncodeBlock>>(
          run.encode.workers, [this](EncodeBlock& block) { block.encode(format_, blank_); });
    }
    open_ = take_spare();
    open_->start(0);
  }
  // The threads stop before the blocks go.
  ~OrderedEncoding() { threads_.reset(); }

  Status add(const BatchRow& row) {
    open_->add(row, run_.encode);
    if (!open_->full(run_.encode)) return Status::ok();
    return hand_on();
  }

  // Encodes and writes what is left.
  Status finish() {
    if (!open_->rows.empty()) {
      if (Status handed = hand_on(); !handed) return handed;
    }
    while (!in_flight_.empty()) {
      if (Status written = write_oldest(); !written) return written;
    }
    return Status::ok();
  }

 private:
  Status hand_on() {
    const std::uint64_t next_row = open_->first_row + open_->rows.size();
    if (!threads_) {
      open_->encode(format_, blank_);
      if (Status written = write(*open_); !written) return written;
      open_->start(next_row);
      return Status::ok();
    }
    threads_->give(*open_);
    in_flight_.push_back(std::move(open_));
    while (in_flight_.size() >= in_hand_) {
      if (Status written = write_oldest(); !written) return written;
    }
    open_ = take_spare();
    open_->start(next_row);
    return Status::ok();
  }

  Status write_oldest() {
    std::unique_ptr<EncodeBlock> block = std::move(in_flight_.front());
    in_flight_.pop_front();
    threads_->wait(*block);
    Status written = write(*block);
    spare_.push_back(std::move(block));
    return written;
  }

  Status write(EncodeBlock& block) {
    if (block.error) std::rethrow_exception(block.error);
    if (block.rows.empty()) return Status::ok();
    return format_.take ? format_.take(block.output) : run_.out.write(block.output.bytes);
  }

  std::unique_ptr<EncodeBlock> take_spare() {
    if (spare_.empty()) return std::make_unique<EncodeBlock>();
    std::unique_ptr<EncodeBlock> block = std::move(spare_.back());
    spare_.pop_back();
    return block;
  }

  BatchRun& run_;
  const BatchBlockFormat& format_;
  const CellValue blank_;
  const std::size_t in_hand_;
  std::unique_ptr<EncodeBlock> open_;
  std::deque<std::unique_ptr<EncodeBlock>> in_flight_;  // handed on, in row order
  std::vector<std::unique_ptr<EncodeBlock>> spare_;
  std::unique_ptr<HelperThreads<EncodeBlock>> threads_;  // last: stopped first
};

}  // namespace

unsigned BatchEncodePlan::default_workers() {
  // The reading keeps threads of its own busy; the encoders share the cores with them.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 1 : std::min(cores - 1, 8u);
}

Status run_batch_pass_blocks(BatchRun& run, const BatchBlockFormat& format, const BatchPassForm& form) {
  OrderedEncoding encoding(run, format, form.read.workbook_cell(WorkbookCell{}));
  Status rows = run_batch_pass_filled(
      run,
      [&](std::string_view, const BatchRow& row) {
        if (format.check) {
          if (Status checked = format.check(row); !checked) return checked;
        }
        return encoding.add(row);
      },
      form);
  if (!rows) return rows;
  return encoding.finish();
}

Status run_batch_pass_encoded(BatchRun& run, const BatchRowEncoder& encode, const BatchRowCheck& check,
                              const BatchPassForm& form, const BatchBytesSink& sink) {
  BatchBlockFormat format;
  format.encode = [&encode](const BatchBlock& block, BatchBlockOutput& out) {
    for (std::size_t k = 0; k < block.size(); ++k) encode(out.bytes, block.first_row() + k, block[k], out.scratch);
  };
  if (sink) format.take = [&sink](BatchBlockOutput& out) { return sink(out.bytes); };
  format.check = check;
  return run_batch_pass_blocks(run, format, form);
}

const std::vector<std::string>& block_row_texts(const BlockRow& row, BatchEncodeScratch& scratch) {
  scratch.texts.resize(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) assign_json_value_text(row[i], scratch.texts[i]);
  return scratch.texts;
}

}  // namespace qv
