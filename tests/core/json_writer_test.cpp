#include "core/json_writer.h"
#include "core/number_text.h"
#include "core/os_error.h"

#include <cerrno>
#include <limits>
#include <vector>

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

namespace qv {
namespace {

TEST(NumberText, NamedFormsPlaceTheShortestDigits) {
  struct Case {
    double value;
    const char* page;
    const char* batch;
  };
  for (const Case& c : std::vector<Case>{
           {3, "3", "3.0"},
           {1500, "1500", "1500.0"},
           {0.25, "0.25", "0.25"},
           {0.00001, "0.00001", "0.00001"},
           {0.0000015, "0.0000015", "1.5e-6"},
           {1.5e-7, "1.5e-7", "1.5e-7"},
           {1e15, "1000000000000000", "1000000000000000.0"},
           {1e16, "10000000000000000", "1e+16"},
           {2.5e20, "250000000000000000000", "2.5e+20"},
           {1e21, "1e+21", "1e+21"},
           {-42.5, "-42.5", "-42.5"},
           {-0.0, "-0", "-0.0"},
           {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
       }) {
    EXPECT_EQ(number_text(c.value, NumberTextForm::Page), c.page) << c.page;
    EXPECT_EQ(number_text(c.value, NumberTextForm::BatchJson), c.batch) << c.batch;
  }
}

}  // namespace
}  // namespace qv
