// Messages parsed with a bound on their nesting: whole up to the bound, the
// call's id and name kept past it, and no depth of input ends the process.
#include <gtest/gtest.h>

#include <string>

#include "core/bounded_json.h"
#include "core/page_message.h"

namespace qv {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(BoundedJson, KeepsWhatLiesWithinTheBoundAndLeavesOutWhatLiesPast) {
  // The message is level 1, "args" level 2: arrays of depth max - 1 just fit.
  // Keys in byte order, as the parsed object prints them.
  const std::string fits = R"({"args":)" + nested_arrays(kMaxMessageDepth - 1) + R"(,"cmd":"c","id":1})";
  BoundedJson whole = parse_bounded_json(fits);
  EXPECT_FALSE(whole.too_deep);
  EXPECT_EQ(whole.value.dump(), fits);

  const std::string past = R"({"id":7,"args":{"x":)" + nested_arrays(kMaxMessageDepth) + R"(,"y":[1]},"cmd":"c"})";
  BoundedJson cut = parse_bounded_json(past);
  EXPECT_TRUE(cut.too_deep);
  EXPECT_EQ(cut.value["id"], 7);
  EXPECT_EQ(cut.value["cmd"], "c");
  EXPECT_EQ(cut.value["args"]["y"], nlohmann::json::array({1}));
}

TEST(BoundedJson, NoDepthOfInputEndsTheProcess) {
  struct Case {
    std::string name, text;
    bool json, too_deep;
  } cases[] = {
      {"300,000 arrays", R"({"id":1,"cmd":"c","args":{"x":)" + nested_arrays(300000) + "}}", true, true},
      {"60,000 objects", R"({"id":1,"cmd":"c","args":)" + nested_objects(60000) + "}", true, true},
      {"a 100,000-deep id", R"({"cmd":"c","id":)" + nested_arrays(100000) + "}", true, true},
      {"1,000,000 arrays never closed", std::string(1000000, '['), false, false},
      {"not JSON", "{\"id\":1,", false, false},
  };
  for (const Case& c : cases) {
    BoundedJson parsed = parse_bounded_json(c.text);
    EXPECT_EQ(!parsed.value.is_discarded(), c.json) << c.name;
    EXPECT_EQ(parsed.too_deep, c.too_deep) << c.name;
    if (c.json) EXPECT_EQ(parsed.value["cmd"], "c") << c.name;
  }
}

TEST(BoundedJson, TheSheetsCellsReadFromTheMessageKeepTheBound) {
  // An export's styles lie at level 7; the rows read from the message count
  // their levels as the parsed message does.
  const std::string sheet_path = R"({"id":3,"cmd":"export_preview_data","args":{"sheets":[{"name":"S","rows":)";
  struct Case {
    std::string name, text;
    bool json, too_deep;
  } cases[] = {
      {"styles 300,000 deep", sheet_path + R"([["a"]],"cellStyles":[[)" + nested_arrays(300000) + "]]}]}}", true, true},
      {"a cell 300,000 deep", sheet_path + "[[" + nested_arrays(300000) + "]]}]}}", true, true},
      {"styles within the bound", sheet_path + R"([["a"]],"cellStyles":[[)" + nested_arrays(kMaxMessageDepth - 6) +
                                      "]]}]}}", true, false},
      {"styles past the bound by one", sheet_path + R"([["a"]],"cellStyles":[[)" +
                                           nested_arrays(kMaxMessageDepth - 5) + "]]}]}}", true, true},
      {"rows never closed", sheet_path + "[[\"a\"],[" + std::string(100000, '['), false, false},
      {"a text cut short in the rows", sheet_path + "[[\"a", false, false},
  };
  for (const Case& c : cases) {
    PageMessage parsed = parse_page_message(c.text);
    EXPECT_EQ(!parsed.value.is_discarded(), c.json) << c.name;
    EXPECT_EQ(parsed.too_deep, c.too_deep) << c.name;
    if (c.json) {
      EXPECT_EQ(parsed.value["id"], 3) << c.name;
      EXPECT_EQ(parsed.value["cmd"], "export_preview_data") << c.name;
    } else {
      EXPECT_TRUE(parsed.cells.texts.empty() && parsed.cells.styles.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace qv
