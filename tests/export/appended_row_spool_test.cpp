// The held rows of an export: the grid's sort key, and the spool that keeps
// rows for replay, in memory or spilled, sorted sheets through a merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/appended_row_spool.h"
#include "export/grid_sort.h"

namespace qv {
namespace {

TEST(GridSortKey, LowerCasesFullyAndOrdersByUtf16Units) {
  EXPECT_EQ(grid_sort_key("Alpha"), u"alpha");
  EXPECT_EQ(grid_sort_key("ÄRGER Éclair"), u"ärger éclair");
  EXPECT_EQ(grid_sort_key("ΟΔΟΣ"), u"οδος");  // a final sigma, as the page lower-cases it
  EXPECT_EQ(grid_sort_key("İ"), u"i\u0307");
  // Each pair in the grid's ascending order.
  const std::pair<const char*, const char*> ordered[] = {
      {"", "a"},
      {"10", "9"},
      {"Alpha", "beta"},
      {"zeta", "Ärger"},
      {"\xF0\x9F\x98\x80", "\xEF\xBC\xA1"},  // U+1F600 before U+FF21: its first unit is a surrogate
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(sorts_before(grid_sort_key(first), grid_sort_key(second), false)) << first << " " << second;
    EXPECT_TRUE(sorts_before(grid_sort_key(second), grid_sort_key(first), true)) << first << " " << second;
  }
  EXPECT_FALSE(sorts_before(grid_sort_key("ALPHA"), grid_sort_key("alpha"), false));
  EXPECT_FALSE(sorts_before(grid_sort_key("ALPHA"), grid_sort_key("alpha"), true));
}

// Combined keys of several sorts compare as the sorts do one after another,
// each in its direction: checked against that rule for every pair of keys
// made of awkward units (0, 1, 0xFFFE, 0xFFFF), prefixes and the empty key.
TEST(GridSortKey, CombinedKeysCompareComponentByComponent) {
  const std::u16string texts[] = {u"", u"a", u"ab", u"b", std::u16string(1, u'\0'), u"\u0001", u"a\u0001",
                                  u"\uFFFE", u"\uFFFF", u"\uFFFFa", u"a\uFFFF"};
  const bool directions[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
  auto component_before = [](const std::u16string& a, const std::u16string& b, bool descending) {
    return descending ? b < a : a < b;
  };
  for (const auto& [first_descending, second_descending] : directions) {
    auto combined = [&](const std::u16string& first, const std::u16string& second) {
      std::u16string key;
      append_sort_component(key, first, first_descending);
      append_sort_component(key, second, second_descending);
      return key;
    };
    for (const auto& a1 : texts) {
      for (const auto& a2 : texts) {
        for (const auto& b1 : texts) {
          for (const auto& b2 : texts) {
            const bool expected = component_before(a1, b1, first_descending) ||
                                  (a1 == b1 && component_before(a2, b2, second_descending));
            ASSERT_EQ(combined(a1, a2) < combined(b1, b2), expected);
            ASSERT_EQ(combined(a1, a2) == combined(b1, b2), a1 == b1 && a2 == b2);
          }
        }
      }
    }
  }
}

SpooledRow make_row(std::uint64_t n) {
  SpooledRow row;
  row.source_row = 500 + n;
  const char* keys[] = {"b", "a", "c", "a", "B"};
  row.cells = {std::to_string(n), keys[n % 5]};
  // Now and then a cell longer than any read buffer.
  if (n % 97 == 0) row.cells.push_back(std::string(300000, static_cast<char>('a' + n % 26)));
  row.style_ids = {static_cast<std::uint32_t>(n % 3), 0};
  row.sort_key = grid_sort_key(row.cells[1]);
  return row;
}

std::vector<std::uint64_t> replayed(const RowSpool& spool, std::size_t sheet) {
  std::vector<std::uint64_t> rows;
  Status status = spool.replay(sheet, [&](SpooledRow& row) {
    const SpooledRow expected = make_row(row.source_row - 500);
    EXPECT_EQ(row.cells, expected.cells);
    EXPECT_EQ(row.style_ids, expected.style_ids);
    EXPECT_EQ(row.sort_key, expected.sort_key);
    rows.push_back(row.source_row - 500);
    return Status::ok();
  });
  EXPECT_TRUE(status) << status.message();
  return rows;
}

TEST(RowSpool, ReplaysEverySheetInItsOrderWhereverItsRowsAre) {
  constexpr std::uint64_t kRows = 3000;
  std::vector<std::uint64_t> source_order(kRows);
  for (std::uint64_t n = 0; n < kRows; ++n) source_order[n] = n;
  auto sorted_order = [&](bool descending) {
    std::vector<std::uint64_t> order = source_order;
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
      return sorts_before(make_row(a).sort_key, make_row(b).sort_key, descending);
    });
    return order;
  };

  // Everything in memory; a budget that spills every few rows; one that spills each row.
  for (const std::size_t budget : {RowSpool::kDefaultMemoryBudget, std::size_t{4096}, std::size_t{1}}) {
    RowSpool spool(budget);
    const std::size_t plain = spool.add_sheet(false, false);
    const std::size_t ascending = spool.add_sheet(true, false);
    const std::size_t descending = spool.add_sheet(true, true);
    // The sheets' rows arrive one sheet after another, as a workbook is read.
    for (const std::size_t sheet : {plain, ascending, descending}) {
      for (std::uint64_t n = 0; n < kRows; ++n) ASSERT_TRUE(spool.add(sheet, make_row(n)));
    }
    spool.finish();
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(replayed(spool, plain), source_order) << budget;
      EXPECT_EQ(replayed(spool, ascending), sorted_order(false)) << budget;
      EXPECT_EQ(replayed(spool, descending), sorted_order(true)) << budget;
    }
    EXPECT_EQ(spool.rows(plain), kRows);
  }
}

TEST(RowSpool, AHandlerFailureStopsTheReplay) {
  RowSpool spool(1);
  const std::size_t sheet = spool.add_sheet(true, false);
  for (std::uint64_t n = 0; n < 50; ++n) ASSERT_TRUE(spool.add(sheet, make_row(n)));
  spool.finish();
  int calls = 0;
  Status status = spool.replay(sheet, [&](SpooledRow&) {
    return ++calls == 3 ? Status::failure("stop") : Status::ok();
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "stop");
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace qv
