#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "core/event_sink.h"
#include "core/json_writer.h"
#include "core/ordered_pieces.h"
#include "formats/dbf_row_spool.h"
#include "formats/dbf_table.h"
#include "formats/dbf_texts.h"
#include "formats/piece_store.h"

namespace qv {
namespace {

constexpr const char* kSpoolEnded = "I/O error: the DBF table's temporary file ended early";
// The records of one piece of the writing come to about this many bytes, so
// that the pieces in hand stay small however long a record is.
constexpr std::size_t kRecordPieceBytes = std::size_t{1} << 20;

// The fields as the rows read so far need them: the longest text at every
// cell position, in bytes, at most 255; whether any text was longer. The
// reading stops at the first row that a table cannot hold (more fields than
// the header can declare, or fields longer together than a record can be),
// before anything is written.
struct FieldWidths {
  std::vector<std::size_t> widths;
  std::size_t record_length = 1;  // the deletion flag and every field
  bool truncated = false;

  // Widens the fields to a row of `cells` positions whose filled ones have
  // the text lengths `lengths` (each at most 255). A failure names the row
  // the table cannot hold.
  Status add_row(std::size_t cells, const std::uint8_t* lengths, std::size_t filled) {
    if (cells > kDbfMaxFields) return Status::failure(dbf_texts::too_many_fields(cells));
    widen_to(cells);
    for (std::size_t j = 0; j < filled; ++j) widen(j, lengths[j]);
    return check_length();
  }

  void widen_to(std::size_t cells) {
    if (cells <= widths.size()) return;
    record_length += cells - widths.size();
    widths.resize(cells, 1);
  }
  void widen(std::size_t j, std::size_t width) {
    if (width <= widths[j]) return;
    record_length += width - widths[j];
    widths[j] = width;
  }
  Status check_length() const {
    if (record_length > kDbfMaxRecordLength) return Status::failure(dbf_texts::record_too_long(record_length));
    return Status::ok();
  }
};

// What a worker makes of a block: the block's own widths, each row's
// positions and text lengths (from which the refusal of a row the table
// cannot hold is found in row order, as it depends on the rows before), and
// the rows to be written, spooled.
struct BlockRows : BatchBlockProduct {
  FieldWidths widths;
  bool too_many_fields = false;
  std::vector<std::size_t> row_cells;    // per row
  std::vector<std::size_t> row_filled;   // per row
  std::vector<std::uint8_t> lengths;     // the filled cells' lengths, row after row
  std::uint64_t records = 0;             // the rows spooled
  Result<std::uint64_t> stored = std::uint64_t{0};  // where the spooled rows went

  void clear() {
    widths = FieldWidths();
    too_many_fields = false;
    row_cells.clear();
    row_filled.clear();
    lengths.clear();
    records = 0;
    stored = std::uint64_t{0};
  }
};

// Measures every row of the block and spools those that become records
// (empty rows are measured, as they widen the table, but not written when
// skipEmptyRows is set), on an encoding thread.
void measure_and_spool(const BatchBlock& block, BatchBlockOutput& out, bool skip_empty_rows, PieceStore& spool) {
  if (!out.product) out.product = std::make_unique<BlockRows>();
  auto& measured = static_cast<BlockRows&>(*out.product);
  measured.clear();
  std::string& scratch = out.scratch.text;
  for (std::size_t r = 0; r < block.size(); ++r) {
    const BlockRow& row = block[r];
    measured.row_cells.push_back(row.width);
    measured.row_filled.push_back(row.filled);
    if (row.width > kDbfMaxFields) {
      measured.too_many_fields = true;
      continue;
    }
    measured.widths.widen_to(row.width);
    const bool written = !(skip_empty_rows && cells_are_empty(row.cells, row.filled));
    if (written) {
      append_dbf_spooled_row(out.bytes, row.filled);
      ++measured.records;
    }
    // The blanks after the filled cells are empty texts, which widen nothing.
    for (std::size_t j = 0; j < row.filled; ++j) {
      const std::string_view text = json_value_text_view(row.cells[j], scratch);
      if (text.size() > kDbfMaxFieldLength) measured.widths.truncated = true;
      const std::size_t width = std::min(text.size(), kDbfMaxFieldLength);
      measured.lengths.push_back(static_cast<std::uint8_t>(width));
      measured.widths.widen(j, width);
      if (written) append_dbf_spooled_text(out.bytes, text);
    }
  }
  if (measured.records > 0) measured.stored = spool.append(out.bytes);
}

// Takes a block's measures into those of the rows before it.
Status merge_block(FieldWidths& found, const BlockRows& block) {
  FieldWidths merged = found;
  merged.widen_to(block.widths.widths.size());
  for (std::size_t j = 0; j < block.widths.widths.size(); ++j) merged.widen(j, block.widths.widths[j]);
  if (!block.too_many_fields && merged.record_length <= kDbfMaxRecordLength) {
    merged.truncated = found.truncated || block.widths.truncated;
    found = std::move(merged);
    return Status::ok();
  }
  // Some row of the block is refused: the rows again, one by one, find which.
  const std::uint8_t* lengths = block.lengths.data();
  for (std::size_t r = 0; r < block.row_cells.size(); ++r) {
    if (Status added = found.add_row(block.row_cells[r], lengths, block.row_filled[r]); !added) return added;
    lengths += block.row_filled[r];
  }
  return Status::ok();
}

// A block's spooled rows, and the source rows read up to them (counted
// towards the progress when their records are written).
struct SpooledBlock {
  std::uint64_t address;
  std::size_t size;
  std::uint64_t records;
  std::uint32_t rows_read;
};

// Every row read, measured and the rows to be written kept in the spool.
struct ReadTable {
  FieldWidths found;
  std::vector<SpooledBlock> blocks;
  std::uint64_t records = 0;
  std::uint32_t rows_read = 0;  // counted as the progress counts them
};

// The one reading of the sources. The rows are counted as the progress
// counts them but no event goes out yet: the progress of a row is shown when
// its record is written, after the warning about cut texts, which is known
// only once every row is read.
Status read_table(BatchRun& run, PieceStore& spool, ReadTable& table) {
  DiscardingEventSink discarded;
  BatchProgress counted(discarded, std::numeric_limits<std::uint32_t>::max());
  // Empty rows come through the row steps so that they are measured; they
  // are left out of the spool here.
  ExportOptions options = run.options;
  const bool skip_empty_rows = options.skipEmptyRows;
  options.skipEmptyRows = false;
  BatchRun reading{run.app, run.source_paths, run.columns, options, run.cell_styles, counted, run.out, run.encode};
  std::uint32_t rows_before = 0;

  BatchBlockFormat format;
  format.encode = [&spool, skip_empty_rows](const BatchBlock& block, BatchBlockOutput& out) {
    measure_and_spool(block, out, skip_empty_rows, spool);
  };
  format.take = [&](BatchBlockOutput& out) {
    const auto& block = static_cast<const BlockRows&>(*out.product);
    if (Status merged = merge_block(table.found, block); !merged) return merged;
    if (block.records == 0) return Status::ok();
    if (!block.stored) return block.stored.status();
    if (table.records + block.records > std::numeric_limits<std::uint32_t>::max()) {
      return Status::failure(std::string(dbf_texts::kTooManyRecords));
    }
    table.records += block.records;
    // The counter has gone past the block's rows (wrapping as the progress does).
    const std::uint32_t read = counted.current();
    table.blocks.push_back({block.stored.value(), out.bytes.size(), block.records,
                            static_cast<std::uint32_t>(read - rows_before)});
    rows_before = read;
    return Status::ok();
  };
  if (Status read = run_batch_pass_blocks(reading, format); !read) return read;
  table.rows_read = static_cast<std::uint32_t>(counted.current() - rows_before);
  return Status::ok();
}

// Stretches of spooled blocks' records (consecutive in row order), laid out
// together on a worker: about kRecordPieceBytes of records.
struct RecordPiece {
  struct Stretch {
    const SpooledBlock* block;
    std::size_t skip, count;
  };
  std::vector<Stretch> stretches;
  std::uint64_t records = 0;
  std::uint64_t rows_read = 0;
  std::string spooled, bytes;
  std::vector<std::string_view> texts;
  Status status;

  void clear() {
    stretches.clear();
    records = rows_read = 0;
    bytes.clear();
    status = Status::ok();
  }

  void lay_out(const PieceStore& spool, const std::vector<DbfField>& fields) {
    for (const Stretch& stretch : stretches) {
      spooled.resize(stretch.block->size);
      status = spool.read(stretch.block->address, spooled.size(), spooled.data());
      if (!status) return;
      status = append_dbf_spooled_records(bytes, spooled, stretch.skip, stretch.count, fields, texts, kSpoolEnded);
      if (!status) return;
    }
  }
};

// The records from the spool to run.out, laid out on the encoding threads
// and written in row order, each piece after the progress of its rows.
Status write_records(BatchRun& run, const PieceStore& spool, const ReadTable& table,
                     const std::vector<DbfField>& fields) {
  std::size_t record_length = 1;
  for (const DbfField& field : fields) record_length += field.length;
  // No more records than the plan's blocks hold cells, so that a plan of
  // small blocks cuts the pieces everywhere too.
  const std::uint64_t piece_records =
      std::max<std::size_t>(1, std::min(run.encode.block_cells, kRecordPieceBytes / record_length));
  OrderedPieces<RecordPiece> pieces(
      run.encode.workers > 1 ? run.encode.workers : 0,
      [&spool, &fields](RecordPiece& piece) { piece.lay_out(spool, fields); },
      [&run](RecordPiece& piece) {
        if (!piece.status) return piece.status;
        run.progress.count_rows(piece.rows_read);
        return run.out.write(piece.bytes);
      });
  for (const SpooledBlock& block : table.blocks) {
    // A block that does not fit in what the piece has left goes whole into
    // the next piece, so that each block's rows are read from the spool
    // once; only a block longer than a piece is cut, into whole pieces.
    if (pieces.filling().records > 0 && pieces.filling().records + block.records > piece_records) {
      if (Status submitted = pieces.submit(); !submitted) return submitted;
    }
    for (std::uint64_t skip = 0; skip < block.records;) {
      RecordPiece& piece = pieces.filling();
      const std::uint64_t count = std::min(piece_records - piece.records, block.records - skip);
      piece.stretches.push_back({&block, static_cast<std::size_t>(skip), static_cast<std::size_t>(count)});
      if (skip == 0) piece.rows_read += block.rows_read;
      piece.records += count;
      skip += count;
      if (piece.records == piece_records) {
        if (Status submitted = pieces.submit(); !submitted) return submitted;
      }
    }
  }
  if (pieces.filling().records > 0) {
    if (Status submitted = pieces.submit(); !submitted) return submitted;
  }
  return pieces.finish();
}

}  // namespace

// One reading of every source: its rows measured for the fields (one per
// cell position of the widest row, each as wide as its longest text), as the
// header states them ahead of the records, and the rows to be written kept
// meanwhile in temporary files as their texts; then the header, with the
// record count, and the records from those files.
Status write_dbf_batch(BatchRun& run) {
  PieceStore spool(PieceStore::Kind::TemporaryFile, kSpoolEnded);
  ReadTable table;
  if (Status read = read_table(run, spool, table); !read) return read;
  // Before the records, so before the first "export-progress".
  if (table.found.truncated) {
    std::string payload;
    append_json_string(payload, batch_texts::kDbfTruncationWarning);
    run.app.emit("log-message", std::move(payload));
  }

  const std::vector<DbfField> fields = dbf_column_fields(table.found.widths);
  // A table the header's 16-bit lengths cannot describe is refused before
  // anything is written.
  if (Status layout = check_dbf_fields(fields); !layout) return layout;
  const auto record_count = static_cast<std::uint32_t>(table.records);
  if (Status header = run.out.write(dbf_header(fields, record_count, dbf_today_utc())); !header) return header;
  if (Status records = write_records(run, spool, table, fields); !records) return records;
  // The rows read after the last record's.
  run.progress.count_rows(table.rows_read);
  return run.out.write(std::string(1, kDbfEndOfFile));
}

}  // namespace qv
