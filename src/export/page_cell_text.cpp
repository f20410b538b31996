/*
 * Turns cell values into the texts the page would send by visiting each CellValue alternative into
 * a reused string. Doubles go through page_number_text.
 */
#include "export/page_cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/number_text.h"

namespace qv {

std::string page_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // This check comes before number_text, so both 0 and -0 give "0".
  if (value == 0) return "0";
  return number_text(value, NumberTextForm::Page);
}

void assign_page_cell_text(const CellValue& value, std::string& out) {
  struct Visitor {
    std::string& out;
    void operator()(const CellNull&) const { out.clear(); }
    void operator()(bool b) const { out.assign(b ? "true" : "false"); }
    // Written exactly, also past 2^53, where the page's numbers would round.
    void operator()(std::int64_t i) const {
      // 24 bytes hold any int64: at most 19 digits plus a sign.
      char buffer[24];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
      out.assign(buffer, result.ptr);
    }
    void operator()(double d) const { out = page_number_text(d); }
    void operator()(const std::string& s) const { out.assign(s); }
  };
  std::visit(Visitor{out}, value);
}

std::string page_cell_text(const CellValue& value) {
  std::string text;
  assign_page_cell_text(value, text);
  return text;
}

}  // namespace qv
