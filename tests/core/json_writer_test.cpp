#include "core/json_writer.h"
#include "core/os_error.h"

#include <cerrno>
#include <limits>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonWriter, KeepsKeyOrderAndSeparators) {
  JsonWriter w;
  w.begin_object().key("z").integer(1).key("a").begin_array().null().boolean(true).string("x\"\n").end_array().end_object();
  EXPECT_EQ(w.text(), R"({"z":1,"a":[null,true,"x\"\n"]})");
}

TEST(JsonWriter, NumbersInShortestRoundTripForm) {
  struct Case { double value; const char* text; };
  for (const Case& c : {Case{1.0, "1.0"}, Case{0.1, "0.1"}, Case{-0.0, "-0.0"}, Case{1e300, "1e+300"},
                        Case{123456.5, "123456.5"}, Case{std::numeric_limits<double>::infinity(), "null"}}) {
    JsonWriter w;
    w.number(c.value);
    EXPECT_EQ(w.text(), c.text) << c.value;
  }
}

TEST(JsonWriter, ControlCharactersAreEscaped) {
  std::string out;
  append_json_string(out, std::string("a\x01\x1f", 3));
  EXPECT_EQ(out, "\"a\\u0001\\u001f\"");
}

TEST(OsError, SystemMessageThenCode) {
  EXPECT_EQ(io_error_to_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_to_text(ENOTDIR), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qv
