// Cell styles kept once each, with an index per cell: the styles read back are
// the ones added, also past the 65,536 distinct styles that 16-bit indexes
// tell apart, and also when rows of another table are appended.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/cell_style_rows.h"

namespace qv {
namespace {

using nlohmann::json;

json style(int n) { return n % 7 == 0 ? json() : json{{"color", "#" + std::to_string(n)}}; }

// Rows of `width` cells whose styles go from `first` upwards, then back to the first ones.
std::vector<std::vector<json>> rows_of(int first, int count, int width) {
  std::vector<std::vector<json>> rows;
  for (int n = 0; n < count; n += width) {
    std::vector<json> row;
    for (int c = 0; c < width && n + c < count; ++c) row.push_back(style(first + n + c));
    rows.push_back(row);
  }
  rows.push_back({style(first), style(first + 1), json::object()});
  return rows;
}

void expect_rows(const CellStyleRows& read, const std::vector<std::vector<json>>& rows, const char* what) {
  ASSERT_EQ(read.size(), rows.size()) << what;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(read.row_size(r), rows[r].size()) << what;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const json expected = rows[r][c].is_object() && rows[r][c].empty() ? json() : rows[r][c];
      ASSERT_EQ(read.at(r, c), expected) << what << " row " << r << " cell " << c;
    }
  }
}

TEST(CellStyleRows, EveryCellReadsItsStyleAsFewOrManyDistinctStylesAsThereAre) {
  const auto few = rows_of(0, 300, 30);
  const auto many = rows_of(100, 80000, 1000);  // past 65,536 distinct styles
  const CellStyleRows few_rows(few);
  const CellStyleRows many_rows(many);
  expect_rows(few_rows, few, "few");
  expect_rows(many_rows, many, "many");
  EXPECT_GT(many_rows.distinct_styles(), 65536u);
  EXPECT_LT(few_rows.memory_bytes(), 300 * sizeof(std::uint32_t));  // 16 bits a cell

  // Appended either way round, each cell keeps its style.
  for (const bool many_first : {false, true}) {
    CellStyleRows::Builder builder;
    builder.append(many_first ? many_rows : few_rows);
    builder.append(many_first ? few_rows : many_rows);
    auto expected = many_first ? many : few;
    for (const auto& row : many_first ? few : many) expected.push_back(row);
    expect_rows(builder.finish(), expected, many_first ? "many, then few" : "few, then many");
  }
}

}  // namespace
}  // namespace qv
