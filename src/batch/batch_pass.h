// How a batch format pass is built. One file per format under src/batch/
// holds its pass, declared in batch_formats.h and named by one line of the
// dispatch table in batch_export.cpp.
//
// The pass gets a BatchRun from the driver:
//   - run.out: the buffered writer over the temporary output file. Text
//     formats append to run.out.buffer() (then call run.out.flush_if_full())
//     or call run.out.write(); they never commit: the driver does that on
//     success, and removes the temporary file on failure.
//   - run.output_path(): the temporary file for formats that open the output
//     themselves (XLSX, ODS, DBF, Parquet, ...). They write or replace the
//     file at that path, leave run.out untouched, and the driver renames it
//     into place on success. It is the destination itself when that is a
//     device, and a descriptor's path (/proc/self/fd/N) when the destination
//     keeps its place (other hard links, or a folder that takes no new file).
//   - run.columns (after the empty-column pass), run.options,
//     run.cell_styles, run.app (events such as "log-message"), run.progress.
//
// The pass reads the sources with run_batch_pass(run, row_writer, form): it
// runs the row pipeline on every source row and calls the row writer with the
// selected cells of each accepted row (and the sheet name, "Data" for text
// sources). The form chooses how cells are read (typed values, or texts for
// PDF). Each call is one pass frame: a fresh duplicate set
// and count of sources finished; the run's progress counter goes on.
//
// Failures are texts: a row writer returns Status::failure(text) (an I/O
// failure is the Status of run.out.write / flush, already io_error_to_text's
// text; a writer library's error through its *_error_to_text routine). The
// first failure stops the reading at once, run_batch_pass returns it, the pass
// returns it without its finishing work, and it becomes the command's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/batch_row_pipeline.h"
#include "core/cell_value.h"
#include "core/event_sink.h"
#include "core/records.h"
#include "core/result.h"
#include "export/output_file.h"
#include "reading/read_source_rows.h"

namespace qv {

// How a pass that encodes on several threads (batch_encoded_pass.h) shares
// out its rows: the threads that encode (1: the calling thread alone), how
// much a block of rows holds at most before it is handed on (its cells read,
// and its blanks: the counted empty cells of wide rows, which make bytes
// too), and how the sources are read in pieces. The bytes are the same for
// every plan; tests make everything small so that cuts fall everywhere.
struct BatchEncodePlan {
  static unsigned default_workers();
  static TextReadPlan text_read_in_pieces_from(std::uint64_t size) {
    TextReadPlan plan;
    plan.pieces_from = size;
    return plan;
  }

  // `read` with this plan's way of reading in pieces.
  SourceReadOptions reading(SourceReadOptions read = {}) const {
    read.text_plan = text_read;
    read.sheet_batch_cells = sheet_batch_cells;
    read.piece_rows = piece_rows;
    return read;
  }

  unsigned workers = default_workers();
  std::size_t block_cells = std::size_t{1} << 15;
  std::size_t block_blanks = std::size_t{1} << 16;
  // Text sources: from 1 MiB on in pieces on the reading workers, where
  // the rows are encoded too.
  TextReadPlan text_read = text_read_in_pieces_from(std::uint64_t{1} << 20);
  std::size_t sheet_batch_cells = 8u << 10;   // workbook sheets: cells built into rows at a time
  std::size_t piece_rows = 1024;              // sources read on the calling thread: rows per piece
};

struct BatchRun {
  EventSink& app;
  const std::vector<std::string>& source_paths;
  const std::vector<std::uint64_t>& columns;
  const ExportOptions& options;
  const std::vector<std::vector<nlohmann::json>>& cell_styles;
  BatchProgress& progress;
  OutputFile& out;
  const BatchEncodePlan& encode;

  const std::string& output_path() const { return out.temp_path(); }
};

// Called with each accepted row's selected cells (lent for the call).
using BatchRowWriter = std::function<Status(std::string_view sheet_name, const std::vector<CellValue>& cells)>;

// An accepted row as a format that counts blanks sees it: the cells from
// `filled` on are blank (null; the empty text in the text form) and are
// better counted than visited, as a workbook row may hold thousands of them.
struct BatchRow {
  const std::vector<CellValue>& cells;
  std::size_t filled;
};
using BatchFilledRowWriter = std::function<Status(std::string_view sheet_name, const BatchRow& row)>;

struct BatchPassForm {
  SourceReadOptions read;  // typed cells by default
  // For a row encoder (batch_encoded_pass.h): it encodes every row numbered
  // at or past this the same whatever its number (0: the number is never
  // read; 1: only the first row differs). Such rows are encoded on the
  // reading workers before their numbers are known. The default: any
  // number may matter.
  std::uint64_t same_rows_from = UINT64_MAX;
};

// Reads every source of the run in order through the row pipeline into
// `write_row`. Returns the first failure (reader's or writer's) at once.
Status run_batch_pass(BatchRun& run, const BatchRowWriter& write_row, const BatchPassForm& form = {});
// The same for a writer that takes the blanks as counted.
Status run_batch_pass_filled(BatchRun& run, const BatchFilledRowWriter& write_row, const BatchPassForm& form = {});

}  // namespace qv
