/*
 * Checks the two conversions of a WorkbookCell: workbook_cell_to_json gives a typed CellValue and
 * workbook_cell_to_json_string gives text. One table covers every kind, and a second test compares
 * the numeric output with std::to_chars in fixed notation, digit for digit.
 */
#include "reading/workbook_cell.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <vector>

#include "cell_value_printing.h"

namespace qv {
namespace {

// Sets only kind, number and text, since this helper has no parameter for integer or boolean
// cells; the first test fills those fields by hand.
WorkbookCell cell(WorkbookCellKind kind, double number = 0, std::string_view text = {}) {
  WorkbookCell c;
  c.kind = kind;
  c.number = number;
  c.text = text;
  return c;
}

TEST(WorkbookCellToJson, ConvertsEachKind) {
  WorkbookCell integer;
  integer.kind = WorkbookCellKind::Integer;
  integer.integer = -12;
  WorkbookCell boolean;
  boolean.kind = WorkbookCellKind::Boolean;
  boolean.boolean = true;
  const double inf = std::numeric_limits<double>::infinity();
  // Each case gives both the typed and the text result. A default cell is null with empty text,
  // non-finite floats and DateTime serials come back as text in both forms, and 1e21 is written
  // out in full rather than with an exponent.
  const struct {
    WorkbookCell in;
    CellValue typed;
    CellValue as_text;
  } cases[] = {
      {WorkbookCell{}, CellNull{}, std::string("")},
      {integer, std::int64_t{-12}, std::string("-12")},
      {cell(WorkbookCellKind::Float, 5.0), 5.0, std::string("5")},
      {cell(WorkbookCellKind::Float, 0.1), 0.1, std::string("0.1")},
      {cell(WorkbookCellKind::Float, 1e21), 1e21, std::string("1000000000000000000000")},
      {cell(WorkbookCellKind::Float, inf), std::string("inf"), std::string("inf")},
      {cell(WorkbookCellKind::Float, -inf), std::string("-inf"), std::string("-inf")},
      {cell(WorkbookCellKind::Float, std::nan("")), std::string("NaN"), std::string("NaN")},
      {boolean, true, std::string("true")},
      {cell(WorkbookCellKind::Text, 0, "hello"), std::string("hello"), std::string("hello")},
      {cell(WorkbookCellKind::DateTime, 45123), std::string("45123"), std::string("45123")},
      {cell(WorkbookCellKind::DateTime, 45123.5), std::string("45123.5"), std::string("45123.5")},
      {cell(WorkbookCellKind::DateTimeIso, 0, "2024-01-02T03:04:05"), std::string("2024-01-02T03:04:05"),
       std::string("2024-01-02T03:04:05")},
      {cell(WorkbookCellKind::Error, 0, "#DIV/0!"), std::string("#DIV/0!"), std::string("#DIV/0!")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workbook_cell_to_json(c.in), c.typed);
    EXPECT_EQ(workbook_cell_to_json_string(c.in), c.as_text);
  }
}

// Whole numbers take a quicker way to their text: the same text as the
// shortest fixed notation, around zero, the sign and 2^53.
TEST(WorkbookCellToJson, WholeNumbersGiveTheShortestFixedText) {
  // Signed zero, 2^53 - 1, 2^53 and 2^53 + 2 sit where doubles stop holding every integer, while
  // 0.5, -45123.25 and 1e300 cover fractional and very long values.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 45123.0, 1e15, -1e15, 9007199254740991.0, 9007199254740992.0,
                                9007199254740994.0, -9007199254740992.0, 1e22, 0.5, -45123.25, 1e300};
  // v = 3v + 1 gives 1, 4, 13, 40 and so on up to about 7.5e16, which is 36 magnitudes, each added
  // with both signs.
  for (double v = 1; v < 1e17; v = v * 3 + 1) {
    values.push_back(v);
    values.push_back(-v);
  }
  for (double v : values) {
    // 1e300 in fixed notation is 301 digits, so 400 bytes hold the longest value here with its
    // sign.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed).ptr;
    const std::string expected(buffer, end);
    EXPECT_EQ(workbook_cell_to_json_string(cell(WorkbookCellKind::Float, v)), CellValue(expected)) << expected;
    // DateTime cells go through the typed converter and still come out as the same fixed text, not
    // as a number.
    EXPECT_EQ(workbook_cell_to_json(cell(WorkbookCellKind::DateTime, v)), CellValue(expected)) << expected;
  }
}

}  // namespace
}  // namespace qv
