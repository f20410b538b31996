/*
 * Builds and sends "export-progress" events: make_export_progress computes the percentage,
 * serialize_export_progress turns it into JSON, and emit_export_progress sends it and swallows any
 * exception. RowProgress keeps the running row count for a run. before_row bumps the count and
 * emits on multiples of the step, advance adds whole sheets without events, and finish sends the
 * closing event.
 */
#include "export/export_progress.h"

#include <algorithm>
#include <limits>

#include "core/json_writer.h"

namespace qv {

ExportProgress make_export_progress(std::uint32_t current, std::uint32_t total) {
  ExportProgress progress;
  progress.current = current;
  progress.total = total;
  // A zero total counts as done, which also avoids dividing by zero; 3 of 12 gives 25.0.
  progress.percentage = total == 0 ? 100.0 : static_cast<double>(current) / static_cast<double>(total) * 100.0;
  return progress;
}

std::string serialize_export_progress(const ExportProgress& progress) {
  JsonWriter writer;
  writer.begin_object()
      .key("current")
      .unsigned_integer(progress.current)
      .key("total")
      .unsigned_integer(progress.total)
      .key("percentage")
      .number(progress.percentage)
      .end_object();
  return writer.take();
}

void emit_export_progress(EventSink& app, std::uint32_t total, std::uint32_t current) {
  try {
    app.emit(kExportProgressEvent, serialize_export_progress(make_export_progress(current, total)));
  } catch (...) {
    // A lost progress event changes nothing about the export itself.
  }
}

std::uint32_t export_progress_step(std::uint32_t total) {
  const std::uint32_t hundredth = total / 100;
  // A total of 250 gives 2, so every second row reports; a total of 199 gives 1, so every row
  // reports.
  return hundredth >= 2 ? hundredth : 1;
}

RowProgress::RowProgress(EventSink& app, std::uint32_t total)
    : app_(app), total_(total), step_(export_progress_step(total)) {}

void RowProgress::before_row() {
  // The count stops at the 32-bit maximum instead of wrapping to 0.
  if (current_ < std::numeric_limits<std::uint32_t>::max()) ++current_;
  if (total_ == 0 || current_ % step_ == 0) emit_export_progress(app_, total_, current_);
}

std::uint32_t RowProgress::advance(std::uint64_t rows) {
  const std::uint64_t sum = static_cast<std::uint64_t>(current_) + rows;
  current_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
  return current_;
}

void RowProgress::finish() {
  emit_export_progress(app_, total_, total_);
}

}  // namespace qv
