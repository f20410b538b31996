// Reading the dialog plugin's arguments: what the page sends is taken, null
// and missing keys stand for "not given".
#include "shell/dialog_arguments.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using nlohmann::json;

// The dialog's settings arrive nested under "options"; the command name is passed only so that
// failure texts can quote it.
TEST(DialogArguments, FileDialogTakesThePagesOptions) {
  const json add_file = json::parse(R"({"options":{"multiple":true,
      "filters":[{"name":"Spreadsheets","extensions":["xlsx","csv"]},{"name":"All","extensions":["*"]}]}})");
  Result<FileDialogArguments> read = file_dialog_arguments(add_file, "plugin:dialog|open");
  ASSERT_TRUE(read) << read.message();
  // Keys the page leaves out read as empty optionals, or as false for the flags.
  EXPECT_FALSE(read.value().title);
  EXPECT_FALSE(read.value().default_path);
  EXPECT_FALSE(read.value().directory);
  EXPECT_TRUE(read.value().multiple);
  ASSERT_EQ(read.value().filters.size(), 2u);
  EXPECT_EQ(read.value().filters[0].name, "Spreadsheets");
  EXPECT_EQ(read.value().filters[0].extensions, (std::vector<std::string>{"xlsx", "csv"}));
  EXPECT_EQ(read.value().filters[1].extensions, (std::vector<std::string>{"*"}));

  // Null for every known key, plus an unknown key "other" that is ignored rather than refused.
  const json nulls = json::parse(
      R"({"options":{"title":null,"defaultPath":null,"directory":null,"multiple":null,"filters":null,"other":5}})");
  // Three shapes mean nothing given: no options key, options null, and options with every key
  // null; each reads as the defaults.
  for (const json& args : {json::object(), json::parse(R"({"options":null})"), nulls}) {
    Result<FileDialogArguments> empty = file_dialog_arguments(args, "plugin:dialog|open");
    ASSERT_TRUE(empty) << args.dump() << ": " << empty.message();
    EXPECT_FALSE(empty.value().title || empty.value().default_path || empty.value().directory ||
                 empty.value().multiple || !empty.value().filters.empty())
        << args.dump();
  }

  // A folder choice takes directory, title and defaultPath as sent, the last one read into
  // default_path.
  Result<FileDialogArguments> browse = file_dialog_arguments(
      json::parse(R"({"options":{"directory":true,"title":"Choose","defaultPath":"/home/u/Desktop"}})"),
      "plugin:dialog|open");
  ASSERT_TRUE(browse) << browse.message();
  EXPECT_TRUE(browse.value().directory);
  EXPECT_EQ(browse.value().title, "Choose");
  EXPECT_EQ(browse.value().default_path, "/home/u/Desktop");
}

// Each text names the key at fault and the command, then what was found and what was expected; an
// options array fails as a whole under `options`, and a filter lacking its extensions fails under
// `filters`.
TEST(DialogArguments, WrongKindsFailWithTheCommandsTexts) {
  const struct {
    const char* args;
    const char* failure;
  } cases[] = {
      {R"({"options":{"title":5}})",
       "invalid args `title` for command `plugin:dialog|open`: invalid type: integer `5`, expected a string"},
      {R"({"options":{"multiple":"yes"}})",
       "invalid args `multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", expected a boolean"},
      {R"({"options":[]})",
       "invalid args `options` for command `plugin:dialog|open`: invalid type: sequence, expected a map"},
      {R"({"options":{"filters":[{"name":"x"}]}})",
       "invalid args `filters` for command `plugin:dialog|open`: missing field `extensions`"},
  };
  for (const auto& c : cases) {
    Result<FileDialogArguments> read = file_dialog_arguments(json::parse(c.args), "plugin:dialog|open");
    ASSERT_FALSE(read) << c.args;
    // The whole text is compared, so any change of wording fails here.
    EXPECT_EQ(read.message(), c.failure);
  }
}

TEST(DialogArguments, MessageNeedsItsTextAndAKnownKind) {
  Result<MessageArguments> read =
      message_arguments(json::parse(R"({"message":"Disk full","title":"Export","kind":"warning"})"),
                        "plugin:dialog|message");
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(read.value().message, "Disk full");
  EXPECT_EQ(read.value().title, "Export");
  EXPECT_EQ(read.value().kind, MessageKind::warning);
  // Without a kind the result is info, and a null title counts as no title; the command name "m"
  // only shows in failure texts.
  Result<MessageArguments> plain = message_arguments(json::parse(R"({"message":"x","title":null})"), "m");
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(plain.value().kind, MessageKind::info);
  EXPECT_FALSE(plain.value().title);

  // An unknown kind lists the three accepted values, in order.
  EXPECT_EQ(message_arguments(json::parse(R"({"message":"x","kind":"loud"})"), "plugin:dialog|message").message(),
            "invalid args `kind` for command `plugin:dialog|message`: invalid value: string \"loud\", expected one of "
            "`info`, `warning`, `error`");
  // An empty object fails: the message text is required, unlike title and kind.
  EXPECT_FALSE(message_arguments(json::object(), "plugin:dialog|message"));
}

}  // namespace
}  // namespace qv
