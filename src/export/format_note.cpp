/*
 * Appends the line "Data exported in <identifier> format." to the run's output and flushes when
 * the buffer is full.
 */
#include "export/sheet_writers.h"

namespace qv {

Status write_format_note(SheetExportRun& run, std::string_view identifier) {
  run.out.buffer() += "Data exported in ";
  run.out.buffer() += identifier;
  run.out.buffer() += " format.\n";
  return run.out.flush_if_full();
}

}  // namespace qv
