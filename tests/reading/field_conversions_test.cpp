/*
 * Checks how CSV fields become cell values. csv_field_to_json makes an integer of a field that
 * fits in 64 bits, a double of any other finite decimal number, and text of everything else.
 * csv_field_to_json_string keeps every field as text, and markdown_separator_cells gives one "---"
 * per header cell.
 */
#include "reading/field_conversions.h"

#include <cmath>
#include <gtest/gtest.h>

#include "cell_value_printing.h"

namespace qv {
namespace {

struct FieldCase {
  const char* field;
  CellValue expected;
};

TEST(CsvFieldToJson, TypesEachFieldAsIntegerFloatOrText) {
  // 9223372036854775808 is one past the int64 maximum, so it becomes a double. 1e400 overflows to
  // infinity and so stays text, while 1e-400 underflows to 0.0 and stays a number. Fields with
  // spaces, commas, hex digits, a lone sign or words remain text.
  const FieldCase cases[] = {
      {"42", std::int64_t{42}},
      {"-42", std::int64_t{-42}},
      {"+42", std::int64_t{42}},
      {"007", std::int64_t{7}},
      {"-0", std::int64_t{0}},
      {"+0", std::int64_t{0}},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", 9223372036854775808.0},
      {"99999999999999999999", 1e20},
      {"1.5", 1.5},
      {"1.50", 1.5},
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e-400", 0.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"0.1000000000000000055511151231257827", 0.1},
      {"", std::string("")},
      {"1e400", std::string("1e400")},
      {"inf", std::string("inf")},
      {"-Infinity", std::string("-Infinity")},
      {"NaN", std::string("NaN")},
      {"nan", std::string("nan")},
      {" 42", std::string(" 42")},
      {"42 ", std::string("42 ")},
      {"1,5", std::string("1,5")},
      {"1 000", std::string("1 000")},
      {"0x1A", std::string("0x1A")},
      {"1.2.3", std::string("1.2.3")},
      {"--5", std::string("--5")},
      {"+", std::string("+")},
      {"-", std::string("-")},
      {".", std::string(".")},
      {"e5", std::string("e5")},
      {"1e", std::string("1e")},
      {"1e+", std::string("1e+")},
      {"true", std::string("true")},
      {"TRUE", std::string("TRUE")},
      {"12a", std::string("12a")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_field_to_json(c.field), c.expected) << "field [" << c.field << "]";
  }
}

TEST(CsvFieldToJson, KeepsTheSignOfZeroAndTheBitsOfTheDouble) {
  // -0.0 and -1e-400 both end as negative zero, which compares equal to 0.0, so the sign bit is
  // checked directly.
  const CellValue negative_zero = csv_field_to_json("-0.0");
  ASSERT_TRUE(std::holds_alternative<double>(negative_zero));
  EXPECT_TRUE(std::signbit(std::get<double>(negative_zero)));
  const CellValue tiny = csv_field_to_json("-1e-400");
  ASSERT_TRUE(std::holds_alternative<double>(tiny));
  EXPECT_TRUE(std::signbit(std::get<double>(tiny)));
}

TEST(CsvFieldToJsonString, KeepsEveryFieldAsText) {
  EXPECT_EQ(csv_field_to_json_string("3"), CellValue(std::string("3")));
  EXPECT_EQ(csv_field_to_json_string(""), CellValue(std::string("")));
}

TEST(MarkdownSeparatorCells, OneDashRunPerCell) {
  EXPECT_EQ(markdown_separator_cells({"a", "b", "c"}), (std::vector<std::string>{"---", "---", "---"}));
  EXPECT_TRUE(markdown_separator_cells({}).empty());
}

}  // namespace
}  // namespace qv
