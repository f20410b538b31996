/*
 * Implements the per-row steps of a batch pass and the cell texts the formats share. accept counts
 * progress, drops a source's first row unless it may be the header, copies chosen columns, trims
 * trailing blanks, drops empty rows and keeps one key per distinct row. The piece steps reuse
 * without_trailing_blanks, cells_are_empty and append_duplicate_key. BatchProgress emits at step
 * boundaries, and count_rows jumps straight between them. append_json_value_text writes a text
 * cell raw, and append_batch_json_value writes it as a JSON string.
 */
#include "batch/batch_row_pipeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "core/json_writer.h"
#include "core/number_text.h"
#include "export/export_progress.h"

namespace qv {
namespace {

constexpr std::uint32_t kSmallTotalStep = 10;
constexpr std::uint32_t kLargeTotalStep = 500;
constexpr std::uint32_t kLargeTotal = 1000;

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  // 24 characters hold any int64 (19 digits and a sign), so to_chars always fits.
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(written.ptr - buffer));  // (pointer, count): the cheaper append
}

void append_float(std::string& out, double value) {
  // Infinity and NaN have no JSON number form, so they become null.
  if (std::isfinite(value)) {
    append_number_text(out, value, NumberTextForm::BatchJson);
  } else {
    out += "null";
  }
}

bool is_empty_cell(const CellValue& value) {
  // Only null and the empty text count as empty; "0", 0 and false do not.
  if (is_null(value)) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

}  // namespace

void BatchProgress::count_row() {
  ++current_;  // wraps to 0 after the largest count, as the counter is 32-bit
  // Events fall on multiples of the step and on the total: a total of 25 gives 10, 20, 25, and a
  // total of 1200 gives 500, 1000, 1200.
  const std::uint32_t step = total_ < kLargeTotal ? kSmallTotalStep : kLargeTotalStep;
  if (current_ % step != 0 && current_ != total_) return;
  emit();
}

void BatchProgress::count_rows(std::uint64_t rows) {
  const std::uint32_t step = total_ < kLargeTotal ? kSmallTotalStep : kLargeTotalStep;
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
  while (rows > 0) {
    // The rows to the next count that has an event: a multiple of the step
    // (0 after the wrap is one), or the total.
    const std::uint64_t current = current_;
    // Example: current 7, step 10, total 25 and 20 rows. Events at 10 and 20 leave 7 rows; next
    // becomes min(10, 5), giving 25, which leaves 2 rows. Then to_total is 0 and next is 5, so the
    // counter stops at 27, as 20 count_row calls would.
    std::uint64_t next = std::min<std::uint64_t>(step - current % step, kWrap - current);
    const std::uint64_t to_total = (std::uint64_t{total_} + kWrap - current) % kWrap;
    // A to_total of 0 means the counter is at the total, which it next reaches only after a full
    // wrap, a bound kWrap - current already keeps.
    if (to_total != 0) next = std::min(next, to_total);
    if (next > rows) {
      current_ = static_cast<std::uint32_t>(current + rows);
      return;
    }
    current_ = static_cast<std::uint32_t>(current + next);
    rows -= next;
    emit();
  }
}

void BatchProgress::emit() {
  ExportProgress progress;
  progress.current = current_;
  progress.total = total_;
  // More rows than the total give a percentage above 100.
  progress.percentage =
      total_ == 0 ? 0.0 : static_cast<double>(current_) / static_cast<double>(total_) * 100.0;
  try {
    app_.emit(kExportProgressEvent, serialize_export_progress(progress));
  } catch (...) {
    // A lost progress event changes nothing about the export itself.
  }
}

void select_values_by_index(const std::vector<CellValue>& row, const std::vector<std::uint64_t>& columns,
                            std::vector<CellValue>& selected) {
  selected.clear();
  for (std::uint64_t index : columns) {
    if (index < row.size()) selected.push_back(row[static_cast<std::size_t>(index)]);
  }
}

void assign_json_value_text(const CellValue& value, std::string& out) {
  out.clear();
  append_json_value_text(out, value);
}

void append_json_value_text(std::string& out, const CellValue& value) {
  struct Visitor {
    std::string& out;
    void operator()(const CellNull&) const {}
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) const { append_integer(out, i); }
    void operator()(double d) const { append_float(out, d); }
    void operator()(const std::string& s) const { out += s; }
  };
  std::visit(Visitor{out}, value);
}

std::string_view json_value_text_view(const CellValue& value, std::string& scratch) {
  // A text cell returns a view of the cell itself, valid while the cell lives; other values are
  // valid until `scratch` changes.
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  assign_json_value_text(value, scratch);
  return scratch;
}

std::string json_value_to_text(const CellValue& value) {
  std::string text;
  assign_json_value_text(value, text);
  return text;
}

void append_batch_json_value(std::string& out, const CellValue& value) {
  struct Visitor {
    std::string& out;
    void operator()(const CellNull&) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) const { append_integer(out, i); }
    void operator()(double d) const { append_float(out, d); }
    void operator()(const std::string& s) const { append_json_string(out, s); }
  };
  std::visit(Visitor{out}, value);
}

void append_batch_json_row(std::string& out, const std::vector<CellValue>& cells) {
  out.push_back('[');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_batch_json_value(out, cells[i]);
  }
  out.push_back(']');
}

std::size_t without_trailing_blanks(const CellValue* cells, std::size_t filled, const CellValue& blank) {
  while (filled > 0 && cells[filled - 1] == blank) --filled;
  return filled;
}

bool cells_are_empty(const CellValue* cells, std::size_t filled) {
  for (std::size_t i = 0; i < filled; ++i) {
    if (!is_empty_cell(cells[i])) return false;
  }
  return true;
}

void append_duplicate_key(std::string& key, const CellValue* cells, std::size_t filled, std::size_t width) {
  key.push_back('[');
  for (std::size_t i = 0; i < filled; ++i) {
    if (i > 0) key.push_back(',');
    append_batch_json_value(key, cells[i]);
  }
  key.push_back(']');
  // The blank count keeps widths apart: [1,"a"] at width 4 gives `[1,"a"] 2`, while at width 2 it
  // gives `[1,"a"]`.
  if (filled < width) {
    key.push_back(' ');
    append_integer(key, static_cast<std::int64_t>(width - filled));
  }
}

BatchRowPipeline::BatchRowPipeline(BatchProgress& progress, const std::vector<std::uint64_t>& columns,
                                   const ExportOptions& options, CellValue blank)
    : progress_(progress), columns_(columns), options_(options), blank_(std::move(blank)) {
  key_.reserve(128);
}

const std::vector<CellValue>* BatchRowPipeline::accept(const std::vector<CellValue>& row, std::size_t filled,
                                                       std::size_t& selected_filled) {
  // Every row is counted, including the header and rows dropped later.
  progress_.count_row();

  // Only the first source's first row can be the header, and only with includeHeader.
  const std::uint32_t index = row_index_++;
  // A source's first row passes only with includeHeader and while no source has finished;
  // otherwise it is dropped.
  if (index == 0 && !(options_.includeHeader && sources_finished_ <= 0)) return nullptr;

  const std::vector<CellValue>* selected = &row;
  selected_filled = std::min(filled, row.size());
  if (!columns_.empty()) {
    // The chosen columns are few; their cells are copied and all count as filled.
    select_values_by_index(row, columns_, selected_);
    selected = &selected_;
    // The copied cells all count as filled, and trimming below then drops their trailing blanks.
    selected_filled = selected_.size();
  }
  // Blanks just before the unfilled end are counted with it, so that equal
  // rows have equal counts.
  selected_filled = without_trailing_blanks(selected->data(), selected_filled, blank_);

  // The blanks past the filled cells are empty cells too.
  if (options_.skipEmptyRows && cells_are_empty(selected->data(), selected_filled)) return nullptr;
  if (options_.skipDuplicates) {
    key_.clear();
    append_duplicate_key(key_, selected->data(), selected_filled, selected->size());
    // The set stores its own copy of the key, so key_ can be cleared for the next row.
    if (!seen_rows_.insert(key_).second) return nullptr;
  }
  return selected;
}

}  // namespace qv
