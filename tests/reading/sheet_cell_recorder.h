// Records what a worksheet scan hands its sink as one text, field by field,
// for comparing two ways of reading the same part.
#pragma once

#include <cstdio>
#include <string>

#include "reading/xlsx/sheet_scanner.h"

namespace qv::testing {

class SheetCellRecorder : public SheetCellSink {
 public:
  std::string trace;
  void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) override {
    trace += "col " + std::to_string(first) + "-" + std::to_string(last) + " " + std::to_string(xf) + "\n";
  }
  void row_style(std::uint32_t row, std::uint32_t xf) override {
    trace += "row " + std::to_string(row) + " " + std::to_string(xf) + "\n";
  }
  void cell(const ScannedCell& cell) override {
    char number[64];
    std::snprintf(number, sizeof number, "%a", cell.value.number);
    trace += "cell " + std::to_string(cell.row) + "," + std::to_string(cell.column) +
             " style=" + (cell.style ? std::to_string(*cell.style) : "-") +
             " kind=" + std::to_string(static_cast<int>(cell.value.kind)) + " integer=" + std::to_string(cell.value.integer) +
             " number=" + number + " boolean=" + (cell.value.boolean ? "1" : "0") +
             " shared=" + (cell.shared_index ? std::to_string(*cell.shared_index) : "-") + " text=[" +
             std::string(cell.value.text) + "]\n";
  }
};

}  // namespace qv::testing
