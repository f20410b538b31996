/*
 * Runs libxlsxwriter's cell writes on a worker thread, fed through a fixed pool of chunks. The
 * caller fills filling_ through the queue_ calls. Once filling_ reaches the cell or byte limit,
 * submit moves it to ready_ and takes a chunk from empty_, blocking while every chunk is in use.
 * run takes chunks from ready_ in order, writes their cells without holding the mutex, and returns
 * each chunk to empty_. The first write failure is latched in failed_ and failure_, and it empties
 * ready_.
 */
#include "xlsx/xlsx_cell_hand_off.h"

#include "xlsx/xlsx_writer_failures.h"

namespace qv::xlsx {

namespace {

// A chunk goes to the thread once it holds this many cells or text bytes;
// with this many chunks the queue holds a few megabytes at most.
constexpr std::size_t kChunkCells = 4096;
// 1 << 20 bytes is 1 MiB of text, so a chunk of long strings is handed over before it reaches 4096
// cells.
constexpr std::size_t kChunkTextBytes = 1u << 20;
// One chunk is being filled and the other three start in empty_, so at most four chunks ever
// exist.
constexpr std::size_t kChunks = 4;

}  // namespace

XlsxCellHandOff::XlsxCellHandOff() : filling_(std::make_unique<Chunk>()) {
  filling_->cells.reserve(kChunkCells);
  // The loop starts at 1 because filling_ is already the first chunk. Capacity is reserved up
  // front so pushes within a chunk do not reallocate.
  for (std::size_t i = 1; i < kChunks; ++i) {
    empty_.push_back(std::make_unique<Chunk>());
    empty_.back()->cells.reserve(kChunkCells);
  }
  // The thread starts only after the pool exists, because run touches ready_ and empty_ right
  // away.
  thread_ = std::thread([this] { run(); });
}

XlsxCellHandOff::~XlsxCellHandOff() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting stopping_ under the mutex means the thread cannot miss the wake-up between testing
    // its predicate and waiting.
    stopping_ = true;
  }
  changed_.notify_all();
  // The thread checks stopping_ only between chunks, so a chunk already being written is finished,
  // but chunks still in ready_ are dropped.
  thread_.join();
}

Status XlsxCellHandOff::queue_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, double value,
                                     lxw_format* format) {
  return queue(Cell{worksheet, format, value, 0, row, column, Kind::Number});
}

Status XlsxCellHandOff::queue_text(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, std::string_view text,
                                   lxw_format* format) {
  // worksheet_write_string takes a C string, so the text is copied with a NUL after it. The cell
  // keeps an offset rather than a pointer, because the offset stays valid when texts grows.
  const std::size_t at = filling_->texts.size();
  filling_->texts.append(text);
  filling_->texts.push_back('\0');
  return queue(Cell{worksheet, format, 0, at, row, column, Kind::Text});
}

Status XlsxCellHandOff::queue_boolean(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, bool value,
                                      lxw_format* format) {
  // A boolean travels in the number field as 1.0 or 0.0, and write turns it back into 1 or 0.
  return queue(Cell{worksheet, format, value ? 1.0 : 0.0, 0, row, column, Kind::Boolean});
}

Status XlsxCellHandOff::queue_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, lxw_format* format) {
  return queue(Cell{worksheet, format, 0, 0, row, column, Kind::Blank});
}

Status XlsxCellHandOff::queue(const Cell& cell) {
  filling_->cells.push_back(cell);
  // The limits are tested after the push, so a chunk holds at most 4096 cells. Its texts can pass
  // 1 MiB by the length of one long text.
  if (filling_->cells.size() >= kChunkCells || filling_->texts.size() >= kChunkTextBytes) return submit();
  // The relaxed load is only a hint; drain rechecks failed_ under the mutex and answers failure_.
  if (failed_.load(std::memory_order_relaxed)) return drain();
  return Status::ok();
}

Status XlsxCellHandOff::submit() {
  std::unique_lock<std::mutex> lock(mutex_);
  // After a failure the filling chunk is not handed over, and its cells are dropped below.
  if (!failed_) ready_.push_back(std::move(filling_));
  changed_.notify_all();
  // Blocks while every chunk is queued or being written; a failure also wakes it.
  changed_.wait(lock, [this] { return failed_ || !empty_.empty(); });
  if (failed_) {
    // filling_ is null only when it was moved into ready_ and the thread then failed and cleared
    // ready_.
    if (!filling_) filling_ = std::make_unique<Chunk>();
    filling_->cells.clear();
    filling_->texts.clear();
    return failure_;
  }
  filling_ = std::move(empty_.back());
  empty_.pop_back();
  return Status::ok();
}

Status XlsxCellHandOff::drain() {
  // An empty filling chunk is not handed over, so no chunk is spent on nothing.
  if (!filling_->cells.empty()) {
    if (Status handed = submit(); !handed) return handed;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Testing ready_ alone would return while the thread is still writing its last chunk, so
  // writing_ is checked as well.
  changed_.wait(lock, [this] { return failed_ || (ready_.empty() && !writing_); });
  return failed_ ? failure_ : Status::ok();
}

void XlsxCellHandOff::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    if (stopping_) return;
    std::unique_ptr<Chunk> chunk = std::move(ready_.front());
    ready_.pop_front();
    writing_ = true;
    // The write loop runs unlocked, so the caller can keep filling and submitting chunks
    // meanwhile.
    lock.unlock();
    Status status;
    for (const Cell& cell : chunk->cells) {
      status = write(*chunk, cell);
      // The first failing cell ends the chunk; the cells after it are never written.
      if (!status) break;
    }
    // The chunk is cleared but not freed, so its reserved capacity is reused.
    chunk->cells.clear();
    chunk->texts.clear();
    lock.lock();
    writing_ = false;
    if (!status && !failed_) {
      failure_ = status;
      failed_ = true;
      ready_.clear();  // nothing after a failed cell reaches the workbook
    }
    // The chunk goes back to the pool even after a failure, which wakes a submit waiting for an
    // empty chunk.
    empty_.push_back(std::move(chunk));
    changed_.notify_all();
  }
}

Status XlsxCellHandOff::write(const Chunk& chunk, const Cell& cell) {
  lxw_error error = LXW_NO_ERROR;
  switch (cell.kind) {
    case Kind::Number:
      error = worksheet_write_number(cell.worksheet, cell.row, cell.column, cell.number, cell.format);
      break;
    case Kind::Text:
      // texts.data() plus text_at points at this cell's own NUL-terminated copy.
      error = worksheet_write_string(cell.worksheet, cell.row, cell.column, chunk.texts.data() + cell.text_at,
                                     cell.format);
      break;
    case Kind::Boolean:
      error = worksheet_write_boolean(cell.worksheet, cell.row, cell.column, cell.number != 0 ? 1 : 0, cell.format);
      break;
    case Kind::Blank:
      error = worksheet_write_blank(cell.worksheet, cell.row, cell.column, cell.format);
      break;
  }
  if (error != LXW_NO_ERROR) return writer_failure(error);
  // After a successful write, the worksheet's rows status is checked as well, so a failure there
  // counts for this cell.
  return rows_file_status(cell.worksheet);
}

}  // namespace qv::xlsx
