#include <algorithm>
#include <cstdint>
#include <limits>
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
};

Status measure_fields(BatchRun& run, FieldWidths& found) {
  std::string text;
  auto scan_dbf_fields = [&](std::string_view, const BatchRow& row) {
    const std::size_t cells = row.cells.size();
    if (cells > kDbfMaxFields) return Status::failure(dbf_texts::too_many_fields(cells));
    if (cells > found.widths.size()) {
      found.record_length += cells - found.widths.size();
      found.widths.resize(cells, 1);
    }
    // The blanks after the filled cells are empty texts, which widen nothing.
    for (std::size_t j = 0; j < row.filled; ++j) {
      assign_json_value_text(row.cells[j], text);
      if (text.size() > kDbfMaxFieldLength) found.truncated = true;
      const std::size_t width = std::min(text.size(), kDbfMaxFieldLength);
      if (width > found.widths[j]) {
        found.record_length += width - found.widths[j];
        found.widths[j] = width;
      }
    }
    if (found.record_length > kDbfMaxRecordLength) {
      return Status::failure(dbf_texts::record_too_long(found.record_length));
    }
    return Status::ok();
  };
  BatchPassForm measuring;
  measuring.steps = BatchRowPipeline::Steps::HeaderAndSelection;
  return run_batch_pass_filled(run, scan_dbf_fields, measuring);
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
