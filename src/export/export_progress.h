// "export-progress" events of the sheet export: the payload, the step rule and
// the per-row counter that every writer with per-row progress shares.
#pragma once

#include <cstdint>
#include <string>

#include "core/event_sink.h"

namespace qv {

inline constexpr const char* kExportProgressEvent = "export-progress";

// Rows handled so far out of the rows of the whole run.
struct ExportProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  double percentage = 100.0;  // current / total * 100; 100 when total is 0
};

ExportProgress make_export_progress(std::uint32_t current, std::uint32_t total);

// {"current":N,"total":M,"percentage":P}, keys in this order.
std::string serialize_export_progress(const ExportProgress& progress);

// Emits one "export-progress" event; a failed emission is ignored.
void emit_export_progress(EventSink& app, std::uint32_t total, std::uint32_t current);

// Per-row events go out when the row number is a multiple of this:
// floor(total / 100) when that is at least 2, else 1.
std::uint32_t export_progress_step(std::uint32_t total);

// Counts the rows of one run from 1 across all sheets and emits the per-row
// events under the step rule, before each row is written.
class RowProgress {
 public:
  RowProgress(EventSink& app, std::uint32_t total);

  // Call before writing a row: advances the counter and emits the event when
  // total is 0 or the new count is a multiple of the step.
  void before_row();

  // Adds `rows` to the counter without per-row events (formats that report
  // once per sheet) and returns the new count.
  std::uint32_t advance(std::uint64_t rows);

  std::uint32_t current() const { return current_; }
  std::uint32_t total() const { return total_; }
  EventSink& app() { return app_; }

  // The end-of-run event: {current: total, total: total, percentage: 100.0}.
  void finish();

 private:
  EventSink& app_;
  std::uint32_t total_;
  std::uint32_t step_;
  std::uint32_t current_ = 0;
};

}  // namespace qv
