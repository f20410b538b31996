#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "core/json_writer.h"
#include "formats/dbf_table.h"
#include "formats/dbf_texts.h"

namespace qv {
namespace {

// Where the header keeps its record count (unsigned 32-bit, little-endian).
constexpr std::uint64_t kRecordCountOffset = 4;

std::string little_endian_u32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The measuring pass: the longest text at every cell position, in bytes, at
// most 255; whether any text was longer. It stops at the first row that a
// table cannot hold (more fields than the header can declare, or fields
// longer together than a record can be), before anything is written.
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

// What a worker measures of a block: the block's own widths, and each row's
// positions and text lengths, from which the refusal of a row the table
// cannot hold is found in row order (it depends on the rows before).
struct BlockWidths : BatchBlockProduct {
  FieldWidths widths;
  bool too_many_fields = false;
  std::vector<std::size_t> row_cells;    // per row
  std::vector<std::size_t> row_filled;   // per row
  std::vector<std::uint8_t> lengths;     // the filled cells' lengths, row after row

  void clear() {
    widths = FieldWidths();
    too_many_fields = false;
    row_cells.clear();
    row_filled.clear();
    lengths.clear();
  }
};

void measure_block(const BatchBlock& block, BatchBlockOutput& out) {
  if (!out.product) out.product = std::make_unique<BlockWidths>();
  auto& measured = static_cast<BlockWidths&>(*out.product);
  measured.clear();
  std::string& text = out.scratch.text;
  for (std::size_t r = 0; r < block.size(); ++r) {
    const BlockRow& row = block[r];
    measured.row_cells.push_back(row.width);
    measured.row_filled.push_back(row.filled);
    if (row.width > kDbfMaxFields) {
      measured.too_many_fields = true;
      continue;
    }
    measured.widths.widen_to(row.width);
    // The blanks after the filled cells are empty texts, which widen nothing.
    for (std::size_t j = 0; j < row.filled; ++j) {
      assign_json_value_text(row.cells[j], text);
      if (text.size() > kDbfMaxFieldLength) measured.widths.truncated = true;
      const std::size_t width = std::min(text.size(), kDbfMaxFieldLength);
      measured.lengths.push_back(static_cast<std::uint8_t>(width));
      measured.widths.widen(j, width);
    }
  }
}

// Takes a block's measures into those of the rows before it.
Status merge_block(FieldWidths& found, const BlockWidths& block) {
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

Status measure_fields(BatchRun& run, FieldWidths& found) {
  BatchBlockFormat measuring;
  measuring.encode = measure_block;
  measuring.take = [&found](BatchBlockOutput& out) {
    return merge_block(found, static_cast<const BlockWidths&>(*out.product));
  };
  BatchPassForm form;
  form.steps = BatchRowPipeline::Steps::HeaderAndSelection;
  return run_batch_pass_blocks(run, measuring, form);
}

}  // namespace

// Two readings of every source: the first finds the fields (one per cell
// position of the widest row, each as wide as its longest text), so that the
// header, which states them ahead of the records, is whole before the first
// record; the second writes the records. The record count is known only at
// the end and goes into the header last.
Status write_dbf_batch(BatchRun& run) {
  FieldWidths found;
  if (Status measured = measure_fields(run, found); !measured) return measured;
  // Before the writing pass, so before its first "export-progress".
  if (found.truncated) {
    std::string payload;
    append_json_string(payload, batch_texts::kDbfTruncationWarning);
    run.app.emit("log-message", std::move(payload));
  }

  const std::vector<DbfField> fields = dbf_column_fields(found.widths);
  // A table the header's 16-bit lengths cannot describe is refused before
  // anything is written.
  if (Status layout = check_dbf_fields(fields); !layout) return layout;
  if (Status header = run.out.write(dbf_header(fields, 0, dbf_today_utc())); !header) return header;

  std::uint64_t record_count = 0;
  auto check_record = [&](const BatchRow& row) {
    // Both readings see the same rows unless a source changed in between.
    if (row.cells.size() > fields.size()) return Status::failure(std::string(dbf_texts::kRowsChanged));
    if (record_count == std::numeric_limits<std::uint32_t>::max()) {
      return Status::failure(std::string(dbf_texts::kTooManyRecords));
    }
    ++record_count;
    return Status::ok();
  };
  auto encode_record = [&fields](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch& scratch) {
    scratch.texts.resize(row.filled);
    for (std::size_t j = 0; j < row.filled; ++j) assign_json_value_text(row.cells[j], scratch.texts[j]);
    // The fields after the filled cells (blanks, or a shorter row's missing
    // cells) are filled with spaces.
    append_dbf_record(out, fields, scratch.texts);
  };
  if (Status records = run_batch_pass_encoded(run, encode_record, check_record); !records) return records;

  if (Status end = run.out.write(std::string(1, kDbfEndOfFile)); !end) return end;
  return run.out.write_at(kRecordCountOffset, little_endian_u32(static_cast<std::uint32_t>(record_count)));
}

}  // namespace qv
