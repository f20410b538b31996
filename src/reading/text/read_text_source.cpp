/*
 * Opens the file once and picks the reading path. When the plan has workers and the size at
 * opening reaches plan.pieces_from, the open file goes to read_text_in_pieces. Otherwise a
 * CsvRecordReader reads it front to back on the calling thread. The two overloads differ only in
 * handing rows out singly or in pieces.
 */
#include "reading/text/read_text_source.h"

#include <algorithm>
#include <thread>

#include "reading/text/csv_record_reader.h"
#include "reading/text/text_pieces.h"

namespace qv {

unsigned TextReadPlan::default_workers() {
  // The calling thread joins the pieces and hands out rows; a worker per other core reads and types them.
  const unsigned cores = std::thread::hardware_concurrency();
  // With 8 cores this gives 7 workers, capped at 15. A single core, or 0 when the count is
  // unknown, gives no workers, and the unsigned subtraction never underflows.
  return cores <= 1 ? 0 : std::min(cores - 1, 15u);
}

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        const RowHandler& handler, const TextReadPlan& plan) {
  auto bytes = FileBytes::open(path);
  if (!bytes) return bytes.status();
  // A pipe reports size 0, so it is read in pieces only when pieces_from is 0.
  if (plan.workers > 0 && bytes.value()->size_when_opened() >= plan.pieces_from) {
    return read_text_in_pieces(bytes.take(), path, delimiter, convert, handler, plan);
  }
  auto reader = CsvRecordReader::over_file(bytes.take(), delimiter);
  return read_text_records(*reader, convert, handler);
}

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        RowPieceHandler& handler, std::size_t piece_rows, const TextReadPlan& plan) {
  auto bytes = FileBytes::open(path);
  if (!bytes) return bytes.status();
  if (plan.workers > 0 && bytes.value()->size_when_opened() >= plan.pieces_from) {
    return read_text_in_pieces(bytes.take(), path, delimiter, convert, handler, piece_rows, plan);
  }
  auto reader = CsvRecordReader::over_file(bytes.take(), delimiter);
  return read_text_records(*reader, convert, handler, piece_rows);
}

}  // namespace qv
