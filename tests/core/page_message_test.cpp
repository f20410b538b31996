// Page messages with lone UTF-16 surrogate escapes, as JSON.stringify writes
// them: read with each lone one as U+FFFD, in a text, a key and a sheet's
// cells, from a whole message and from a line of a stream alike; and a
// message that is no JSON still gives the id it began with.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/page_message.h"

namespace qv {
namespace {

using nlohmann::json;

const std::string kReplacement = "\xEF\xBF\xBD";

// The message parsed both ways: from its whole text, and from a stream line by line.
std::vector<PageMessage> parsed_both_ways(const std::string& text) {
  std::vector<PageMessage> parsed;
  parsed.push_back(parse_page_message(text));
  std::istringstream stream(text + "\n{\"id\":99}\n");
  parsed.push_back(parse_page_message_line(*stream.rdbuf()));
  // The next line is read as its own message.
  EXPECT_EQ(parse_page_message_line(*stream.rdbuf()).value, json({{"id", 99}})) << text;
  return parsed;
}

TEST(PageMessage, ALoneSurrogateEscapeIsReadAsTheReplacementCharacter) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, the pair \ud83d\ude00
  struct Case {
    std::string escaped, read;
  } cases[] = {
      {R"(\ud83d)", kReplacement},
      {R"(\uDE00)", kReplacement},
      {R"(a\ud83db)", "a" + kReplacement + "b"},
      {R"(\ud83d\ude00)", smile},
      {R"(\ud83d\ud83d\ude00)", kReplacement + smile},
      {R"(\ude00\ud83d)", kReplacement + kReplacement},
      {R"(\ud83d\n)", kReplacement + "\n"},
      {R"(\ud83d\u0041)", kReplacement + "A"},
      // An escaped backslash before "u" is no escape of a surrogate.
      {R"(\\ud83d)", R"(\ud83d)"},
      {R"(\\\ud83d)", "\\" + kReplacement},
      {R"(\u00e9)", "\xC3\xA9"},
      {R"(\ud83d)" R"(\")", kReplacement + "\""},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"id":5,"cmd":"c","args":{"path":")" + c.escaped + R"(","k)" + c.escaped +
                             R"(":1},"rest":"\ud83d"})";
    for (const PageMessage& parsed : parsed_both_ways(text)) {
      ASSERT_FALSE(parsed.value.is_discarded()) << c.escaped;
      EXPECT_EQ(parsed.value["args"]["path"], c.read) << c.escaped;
      EXPECT_EQ(parsed.value["args"]["k" + c.read], 1) << c.escaped;
      EXPECT_EQ(parsed.value["rest"], kReplacement) << c.escaped;
    }
  }
}

TEST(PageMessage, ASheetsCellsAndStylesWithLoneSurrogatesAreRead) {
  const std::string text =
      R"({"id":3,"cmd":"export_preview_data","args":{"sheets":[{"name":"S\udc00","rows":[["h"],["x\ud800"]],)"
      R"("cellStyles":[[{"color":"\ud800"}],[null]]}]}})";
  for (const PageMessage& parsed : parsed_both_ways(text)) {
    ASSERT_FALSE(parsed.value.is_discarded());
    EXPECT_EQ(parsed.value["args"]["sheets"][0]["name"], "S" + kReplacement);
    ASSERT_EQ(parsed.cells.texts.size(), 1u);
    EXPECT_EQ(parsed.cells.texts[0].rows, (TextRows{{"h"}, {"x" + kReplacement}}));
    ASSERT_EQ(parsed.cells.styles.size(), 1u);
    EXPECT_EQ(parsed.cells.styles[0].rows.size(), 2u);
  }
}

TEST(PageMessage, AMessageThatIsNoJsonKeepsTheIdItBeganWith) {
  struct Case {
    std::string text;
    json id;
  } cases[] = {
      {R"({"id":12,"cmd":"scan_directory","args":{"path":"a\x"}})", 12},
      {R"({"id":12.5,"cmd":)", 12.5},
      {"{\"id\":7,\"cmd\":\"c\",\"args\":{\"path\":\"\xff\"}}", 7},
      {R"({"cmd":"c","id":8,"args":[1,}})", 8},
      {R"({"cmd":"c","args":[1,}, "id":8})", nullptr},
      {R"({"id":"text","cmd":)", nullptr},
      {R"([{"id":1},)", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    for (const PageMessage& parsed : parsed_both_ways(c.text)) {
      EXPECT_TRUE(parsed.value.is_discarded()) << c.text;
      EXPECT_EQ(parsed.unread_id, c.id) << c.text;
    }
  }
  EXPECT_TRUE(parse_page_message(R"({"id":1,"cmd":"c"})").unread_id.is_null());
}

}  // namespace
}  // namespace qv
