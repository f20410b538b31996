// The steps that every row of a batch format pass goes through before the
// format sees it: progress, the header-row rule, the column choice, empty rows
// and repeated rows. They differ from the sheet export's on purpose (progress
// every 10th/500th row against the caller's row total; only the first
// source's first row can be the header; the duplicate key keeps JSON types).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/cell_value.h"
#include "core/event_sink.h"
#include "core/records.h"

namespace qv {

// The run's progress counter: "export-progress" at every 10th row counted
// (every 500th when the row total is 1,000 or more) and at the row equal to
// the total; percentage current / total * 100, or 0 when the total is 0.
// No closing event. The counter wraps after 4,294,967,295.
class BatchProgress {
 public:
  BatchProgress(EventSink& app, std::uint32_t total) : app_(app), total_(total) {}
  void count_row();
  // The same as count_row() `rows` times, the same events, without a step per row.
  void count_rows(std::uint64_t rows);
  std::uint32_t current() const { return current_; }

 private:
  void emit();

  EventSink& app_;
  std::uint32_t total_;
  std::uint32_t current_ = 0;
};

// For each index, in order, a copy of the row's cell there; indices at or
// past the row's end give nothing. Repeats give repeated cells.
void select_values_by_index(const std::vector<CellValue>& row, const std::vector<std::uint64_t>& columns,
                            std::vector<CellValue>& selected);

// The text formats' cell text: null gives "", a text itself, a boolean
// true/false, an integer its digits, a float its BatchJson number text (a
// float that is not finite gives "null").
void assign_json_value_text(const CellValue& value, std::string& out);
// The same text, appended to `out`.
void append_json_value_text(std::string& out, const CellValue& value);
// A cell's text appended to `out` for a text format: a text through
// `append_text` (which escapes or quotes it as the format needs), any other
// value's text as it is made, with no copy: digits, signs, a point, "e",
// "true", "false" or "null", which no text format escapes or quotes.
template <typename AppendText>
void append_cell_text(std::string& out, const CellValue& value, const AppendText& append_text) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    append_text(out, std::string_view(*text));
  } else {
    append_json_value_text(out, value);
  }
}
std::string json_value_to_text(const CellValue& value);
// The same as a view: a text cell's own text, any other value's text made
// in `scratch`.
std::string_view json_value_text_view(const CellValue& value, std::string& scratch);

// One value as compact JSON: null, true/false, digits, BatchJson number
// text (null for a float that is not finite), or a JSON string.
void append_batch_json_value(std::string& out, const CellValue& value);
// The cells as one compact JSON array: "[", the values joined by ",", "]".
void append_batch_json_row(std::string& out, const std::vector<CellValue>& cells);

// The steps of one row that need nothing of the rows before it, shared by
// the row-at-a-time pipeline and the piece preparation.
// The count of `cells[0, filled)` left when the blanks at its end are dropped.
std::size_t without_trailing_blanks(const CellValue* cells, std::size_t filled, const CellValue& blank);
// Whether every cell of `cells[0, filled)` is null or an empty text.
bool cells_are_empty(const CellValue* cells, std::size_t filled);
// The duplicate key of a selection of `width` cells whose first `filled`
// are `cells` and the rest blank: the filled cells as a JSON array, then the
// count of the blanks, so rows of equal cells give equal keys.
void append_duplicate_key(std::string& key, const CellValue* cells, std::size_t filled, std::size_t width);

// What runs the steps for one format pass: the duplicate set, the row index
// and the count of sources finished live here, from the pass's start to its end.
class BatchRowPipeline {
 public:
  // `blank` is the reader's empty cell: the value of the positions a row
  // counts as not filled.
  BatchRowPipeline(BatchProgress& progress, const std::vector<std::uint64_t>& columns, const ExportOptions& options,
                   CellValue blank = CellNull{});

  // Before each source.
  void begin_source() { row_index_ = 0; }
  // After a source whose reading succeeded. Only a source that delivered a
  // row counts as finished, so an empty or ignored leading source does not
  // take the header away from the first source that has rows.
  void end_source() {
    if (row_index_ > 0) ++sources_finished_;
  }

  // The steps for one row, whose cells from `filled` on are blank. Returns
  // the selected cells (the row itself when no columns are chosen, else a
  // selection valid until the next call), or nullptr when the row is dropped.
  // `selected_filled` is set to the count of leading selected cells that
  // hold anything but trailing blanks; the cells after it are blank and are
  // never looked at, so a row of thousands of empty cells costs no more than
  // its filled ones.
  const std::vector<CellValue>* accept(const std::vector<CellValue>& row, std::size_t filled,
                                       std::size_t& selected_filled);

 private:
  BatchProgress& progress_;
  const std::vector<std::uint64_t>& columns_;
  const ExportOptions& options_;
  CellValue blank_;
  std::uint32_t row_index_ = 0;
  std::int32_t sources_finished_ = 0;
  std::vector<CellValue> selected_;
  std::string key_;
  std::unordered_set<std::string> seen_rows_;
};

}  // namespace qv
