// Readable CellValue output in test failure messages, and row collection.
#pragma once

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "reading/read_source_rows.h"

namespace qv {

// googletest finds this PrintTo by argument lookup in namespace qv and uses it to print a
// CellValue in failure messages; the "int " and "float " prefixes tell 1 apart from 1.0.
inline void PrintTo(const CellValue& value, std::ostream* out) {
  struct Visitor {
    std::ostream* out;
    void operator()(CellNull) const { *out << "null"; }
    void operator()(bool b) const { *out << (b ? "true" : "false"); }
    void operator()(std::int64_t i) const { *out << "int " << i; }
    void operator()(double d) const { *out << "float " << d; }
    void operator()(const std::string& s) const { *out << "text \"" << s << "\""; }
  };
  std::visit(Visitor{out}, value);
}

namespace testing {

struct ReadOutcome {
  Status status;
  std::vector<std::string> sheets;             // the sheet name of each row
  std::vector<std::vector<CellValue>> rows;
};

// Collects every row with its sheet name. A stop_after of -1 never stops; otherwise the callback
// returns a failure once stop_after rows are stored. Because the check follows the push, a
// stop_after of 0 still records one row.
inline ReadOutcome read_all(const std::string& path, int stop_after = -1) {
  ReadOutcome outcome;
  outcome.status = read_source_rows(path, [&](std::string_view sheet, const std::vector<CellValue>& row) {
    outcome.sheets.emplace_back(sheet);
    outcome.rows.push_back(row);
    if (stop_after >= 0 && static_cast<int>(outcome.rows.size()) >= stop_after) return Status::failure("stop here");
    return Status::ok();
  });
  return outcome;
}

inline CellValue text(const char* s) { return std::string(s); }
inline CellValue integer(std::int64_t i) { return i; }

}  // namespace testing
}  // namespace qv
