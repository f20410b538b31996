// Building one typed table from rows of cell values: column order of first
// appearance, the type inferred from each column's values, and the nulls of
// missing cells.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/arrow_table_builder.h"

namespace qv {
namespace {

// Marks the texts it makes, so the tests see which values went through it.
void marked_text(const CellValue& value, std::string& out) {
  // Fills out only for booleans, integers and floats, leaving it untouched for other kinds; the
  // angle brackets show which texts were made here rather than copied from text cells.
  if (const bool* flag = std::get_if<bool>(&value)) out = *flag ? "<true>" : "<false>";
  if (const auto* integer = std::get_if<std::int64_t>(&value)) out = "<" + std::to_string(*integer) + ">";
  if (const double* number = std::get_if<double>(&value)) out = "<" + std::to_string(*number) + ">";
}

std::vector<std::string> names_of(const ArrowTable& table) {
  std::vector<std::string> names;
  for (const ArrowColumn& column : table.columns) names.push_back(column.name);
  return names;
}

std::vector<bool> validity(const ArrowColumn& column, std::uint64_t rows) {
  std::vector<bool> flags;
  for (std::uint64_t r = 0; r < rows; ++r) flags.push_back(column.is_valid(r));
  return flags;
}

// Columns are named col plus their position and ordered as texts, so col10 sorts before col2. When
// a later row is wider, the existing columns keep their order and the new positions follow, sorted
// among themselves as texts.
TEST(ArrowTableBuilder, ColumnsFollowFirstAppearanceWithNewPositionsInTextOrder) {
  ArrowTableBuilder twelve(marked_text);
  twelve.add_row(std::vector<CellValue>(12, CellValue(std::int64_t{1})));
  EXPECT_EQ(names_of(twelve.finish()), (std::vector<std::string>{"col0", "col1", "col10", "col11", "col2", "col3",
                                                                  "col4", "col5", "col6", "col7", "col8", "col9"}));

  ArrowTableBuilder growing(marked_text);
  growing.add_row(std::vector<CellValue>(3, CellValue(std::int64_t{1})));
  growing.add_row(std::vector<CellValue>(12, CellValue(std::int64_t{1})));
  EXPECT_EQ(names_of(growing.finish()), (std::vector<std::string>{"col0", "col1", "col2", "col10", "col11", "col3",
                                                                   "col4", "col5", "col6", "col7", "col8", "col9"}));
}

// A column keeps a numeric or boolean type only while its values agree: integers with one float
// become Float64 with the integers converted (42 gives 42.0), and any text, or booleans mixed with
// numbers, make a Utf8 column whose other values go through the converter.
TEST(ArrowTableBuilder, TypesComeFromTheValuesOfTheWholeColumn) {
  using I = std::int64_t;
  ArrowTableBuilder builder(marked_text);
  // col0 booleans, col1 integers, col2 integers and a float, col3 texts,
  // col4 only nulls, col5 texts over numbers and a boolean, col6 a boolean
  // and a number.
  builder.add_row({true, I{1}, I{42}, std::string("a"), CellNull{}, std::string("title"), false});
  builder.add_row({false, I{-7}, 2.5, std::string(""), CellNull{}, I{30}, I{3}});
  builder.add_row({CellNull{}, CellNull{}, CellNull{}, CellNull{}, CellNull{}, 1.5, CellNull{}});
  builder.add_row({true, I{9}, I{-1}, std::string("d"), CellNull{}, true, CellNull{}});
  const ArrowTable table = builder.finish();
  ASSERT_EQ(table.row_count, 4u);
  ASSERT_EQ(table.columns.size(), 7u);
  const auto& c = table.columns;

  EXPECT_EQ(c[0].type, ArrowType::Boolean);
  // Booleans are stored as 1 and 0.
  EXPECT_EQ(c[0].booleans[0], 1);
  EXPECT_EQ(c[0].booleans[1], 0);
  EXPECT_EQ(validity(c[0], 4), (std::vector<bool>{true, true, false, true}));

  EXPECT_EQ(c[1].type, ArrowType::Int64);
  EXPECT_EQ(c[1].integers[1], -7);
  EXPECT_EQ(c[1].integers[3], 9);

  EXPECT_EQ(c[2].type, ArrowType::Float64);
  EXPECT_EQ(c[2].floats[0], 42.0);
  EXPECT_EQ(c[2].floats[1], 2.5);
  EXPECT_EQ(c[2].floats[3], -1.0);

  EXPECT_EQ(c[3].type, ArrowType::Utf8);
  EXPECT_EQ(c[3].texts[1], "");
  EXPECT_EQ(validity(c[3], 4), (std::vector<bool>{true, true, false, true}));

  EXPECT_EQ(c[4].type, ArrowType::Null);
  EXPECT_EQ(c[4].null_count(4), 4u);

  EXPECT_EQ(c[5].type, ArrowType::Utf8);
  // std::to_string prints 1.5 with six decimals, hence "<1.500000>".
  EXPECT_EQ(c[5].texts, (std::vector<std::string>{"title", "<30>", "<1.500000>", "<true>"}));
  EXPECT_EQ(validity(c[5], 4), (std::vector<bool>{true, true, true, true}));

  EXPECT_EQ(c[6].type, ArrowType::Utf8);
  EXPECT_EQ(c[6].texts[0], "<false>");
  EXPECT_EQ(c[6].texts[1], "<3>");
  // Null cells stay invalid even once the column turns to text; they are not passed to the
  // converter.
  EXPECT_EQ(validity(c[6], 4), (std::vector<bool>{true, true, false, false}));
}

// A short row leaves nulls in the columns past its end, before and after the wider row; these
// nulls do not change a column's type, so col2 stays Int64.
TEST(ArrowTableBuilder, CellsPastARowsEndAreNullsAboveAndBelow) {
  using I = std::int64_t;
  ArrowTableBuilder builder(marked_text);
  builder.add_row({I{1}});
  builder.add_row({I{2}, std::string("b"), I{5}});
  builder.add_row({I{3}});
  const ArrowTable table = builder.finish();
  ASSERT_EQ(names_of(table), (std::vector<std::string>{"col0", "col1", "col2"}));
  EXPECT_EQ(validity(table.columns[0], 3), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(validity(table.columns[1], 3), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(table.columns[1].texts[1], "b");
  EXPECT_EQ(table.columns[2].type, ArrowType::Int64);
  EXPECT_EQ(table.columns[2].integers[1], 5);
  EXPECT_EQ(validity(table.columns[2], 3), (std::vector<bool>{false, true, false}));
}

// Finishing without any added row is allowed.
TEST(ArrowTableBuilder, NoRowsGiveATableWithoutRowsOrColumns) {
  ArrowTableBuilder builder(marked_text);
  const ArrowTable table = builder.finish();
  EXPECT_EQ(table.row_count, 0u);
  EXPECT_TRUE(table.columns.empty());
}

}  // namespace
}  // namespace qv
