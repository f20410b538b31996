/*
 * Tests for JsonWriter's key order, separators, escapes and number forms, for io_error_to_text,
 * and for number_text in its Page and BatchJson forms. The last test does not fix expected texts.
 * It reduces each number_text output and std::to_chars' shortest scientific output to bare digits
 * plus a decimal exponent and compares the two. It also checks that the text reads back to the
 * same double and carries the same sign. The values cover fixed edge cases, random short decimals
 * with their neighbours, and random finite bit patterns.
 */
#include "core/json_writer.h"
#include "core/number_text.h"
#include "core/os_error.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Keys stay in the order they were written, and commas are placed between members and elements by
// the writer itself.
TEST(JsonWriter, KeepsKeyOrderAndSeparators) {
  JsonWriter w;
  w.begin_object().key("z").integer(1).key("a").begin_array().null().boolean(true).string("x\"\n").end_array().end_object();
  EXPECT_EQ(w.text(), R"({"z":1,"a":[null,true,"x\"\n"]})");
}

// Integral values keep a ".0", -0.0 keeps its sign, and infinity, which JSON cannot hold, is
// written as null.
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

// The expected texts assume the platform's errno values 2 and 20.
TEST(OsError, SystemMessageThenCode) {
  EXPECT_EQ(io_error_to_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_to_text(ENOTDIR), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Page drops ".0" and turns to an exponent only from 1e21 or below 1e-6. BatchJson keeps ".0", so
// -0.0 gives "-0.0", and uses an exponent already at 1e16 or below 1e-5: 0.0000015 gives "1.5e-6"
// there.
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

// The digits and decimal exponent of a number text ("-1.25e-7", "1500.0",
// "0.0003") as "125e-7", "15e3", "3e-4", to set beside those of
// std::to_chars' shortest form.
std::string digits_of_text(std::string_view text) {
  // "-1.25e-7" gives digits "125" with the point after 1 digit, so the exponent is 1-1-0+(-7) = -7
  // and the result is "125e-7". "0.0003" gives "00003" with the point at 1 and the first nonzero
  // digit at 4, so the exponent is 1-1-4 = -4.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  int point = -1, e_exponent = 0;
  const auto e = text.find('e');
  if (e != std::string_view::npos) {
    const std::string_view exponent = text.substr(e + 1);
    // std::from_chars does not accept a leading '+', which to_chars writes in exponents such as
    // "e+300".
    std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0), exponent.data() + exponent.size(),
                    e_exponent);
    text = text.substr(0, e);
  }
  std::string all;
  for (char c : text) {
    if (c == '.') point = static_cast<int>(all.size());
    else all.push_back(c);
  }
  if (point < 0) point = static_cast<int>(all.size());
  std::size_t first = all.find_first_not_of('0');
  // Only zeros, as 0.0 and -0.0 give, map to one form so both sides compare equal.
  if (first == std::string::npos) return "0e0";
  std::size_t last = all.find_last_not_of('0');
  const int exponent = point - 1 - static_cast<int>(first) + e_exponent;
  return all.substr(first, last - first + 1) + "e" + std::to_string(exponent);
}

std::string shortest_digits_by_to_chars(double value) {
  char buffer[64];
  // Scientific format with no precision gives the shortest digits that read back exactly. The sign
  // is dropped here and checked on its own below.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
  return digits_of_text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

TEST(NumberText, DigitsAreTheShortestThatReadBackForEveryKindOfValue) {
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-324,
                                2.2250738585072014e-308,
                                std::numeric_limits<double>::max(),
                                0.1 + 0.2,
                                1.0 / 3.0,
                                999999999999999.0,
                                999999999999999.9,
                                1e15,
                                1e15 + 1,
                                123456789012345.6,
                                0.000123456789012345,
                                9007199254740993.0,
                                2.37,
                                -6.37,
                                1.01,
                                0.5,
                                45123.5};
  // A fixed seed keeps the generated values the same on every run.
  std::mt19937_64 random(20261216);
  // Short decimals at many scales (what sheets hold) and their neighbours.
  for (int i = 0; i < 20000; ++i) {
    const auto mantissa = static_cast<double>(random() % 1000000000000000ull);
    const int places = static_cast<int>(random() % 20);
    // Up to 15 digits scaled by 10^0 to 10^19, the sort of short decimals sheets hold; the two
    // nextafter values are the neighbours just above and, negated, just below.
    const double value = mantissa / std::pow(10.0, places);
    values.push_back(value);
    values.push_back(std::nextafter(value, 1e300));
    values.push_back(-std::nextafter(value, 0.0));
  }
  // Any bit pattern of a finite double.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinities are skipped because they have no digits to compare.
    if (std::isfinite(value)) values.push_back(value);
  }
  for (double value : values) {
    for (NumberTextForm form : {NumberTextForm::Page, NumberTextForm::BatchJson}) {
      const std::string text = number_text(value, form);
      // Same shortest digits, an exact read back, and a leading '-' exactly when the sign bit is
      // set.
      ASSERT_EQ(digits_of_text(text), shortest_digits_by_to_chars(value)) << text;
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
      ASSERT_EQ(text.front() == '-', std::signbit(value)) << text;
    }
  }
}

}  // namespace
}  // namespace qv
