// Cells on their way to libxlsxwriter. The writer's caller queues each cell
// and goes on reading its next rows while a thread of the hand-off's own
// gives the cells to the library, in the order they were queued. The queue
// holds a few fixed-size chunks of cells, so memory stays bounded however
// many rows pass through it.
//
// Only the hand-off's thread calls the library for queued cells; the caller
// may touch the workbook (a worksheet's widths, a new worksheet, closing)
// only after drain(), which waits until every queued cell has been written.
// The first failure of the library stops the writing: later cells are
// dropped, failure() gives it from then on, and the caller's next queue()
// or drain() answers it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xlsxwriter.h>

#include "core/result.h"

namespace qv::xlsx {

class XlsxCellHandOff {
 public:
  XlsxCellHandOff();
  // Stops the thread; cells still queued are not written.
  ~XlsxCellHandOff();
  XlsxCellHandOff(const XlsxCellHandOff&) = delete;
  XlsxCellHandOff& operator=(const XlsxCellHandOff&) = delete;

  // Each queues one cell of `worksheet`; a failure already seen is answered
  // instead. `text` is copied.
  Status queue_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, double value, lxw_format* format);
  Status queue_text(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, std::string_view text,
                    lxw_format* format);
  Status queue_boolean(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, bool value, lxw_format* format);
  Status queue_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column, lxw_format* format);

  // Waits until every queued cell is written; the first failure, if any.
  Status drain();

 private:
  enum class Kind : std::uint8_t { Number, Text, Boolean, Blank };
  struct Cell {
    lxw_worksheet* worksheet;
    lxw_format* format;
    double number;          // Number: the value; Boolean: 0 or 1
    std::size_t text_at;    // Text: where its NUL-terminated bytes start in the chunk's texts
    lxw_row_t row;
    lxw_col_t column;
    Kind kind;
  };
  struct Chunk {
    std::vector<Cell> cells;
    std::string texts;
  };

  Status queue(const Cell& cell);
  // Hands the chunk being filled to the thread and takes an empty one.
  Status submit();
  void run();
  // The library's answer for one cell, or the failure of the rows it wrote.
  static Status write(const Chunk& chunk, const Cell& cell);

  std::unique_ptr<Chunk> filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> ready_;  // filled, in order
  std::vector<std::unique_ptr<Chunk>> empty_;
  bool writing_ = false;  // the thread holds a chunk
  bool stopping_ = false;
  std::atomic<bool> failed_{false};  // set once, with failure_, under the mutex
  Status failure_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace qv::xlsx
