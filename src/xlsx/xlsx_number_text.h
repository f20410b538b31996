// Numbers in the texts the page sends, and numbers as the workbook shows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::xlsx {

// The number the whole text stands for: an optional sign, digits with an
// optional fraction (".5" and "5." included), an optional exponent. No blanks,
// no thousands separators. Texts that name or reach infinity or NaN ("inf",
// "nan", "1e999") give nothing, so they stay texts in a workbook.
std::optional<double> parse_finite_number(std::string_view text);

// A number as a spreadsheet shows it in its General format: the shortest
// digits that read back as the same number, never in exponent form, without a
// decimal point for whole numbers (3, 0.5, 100000000000000000000).
std::string number_display_text(double value);

// The length of number_display_text(value), found without building the text.
std::size_t number_display_length(double value);

// A number as it is stored in a worksheet's XML: the shortest form that reads
// back as the same number (exponent form allowed), except that -0 is "-0.0".
std::string number_xml_text(double value);
void append_number_xml_text(std::string& out, double value);

// How many characters a column needs to show the number in the General
// format, which shows at most 11: number_display_length(value), at most 11.
std::size_t number_shown_length(double value);
// The same for a number whose XML text (append_number_xml_text) is at hand:
// that text is the shown one when it has no exponent, so it is not made again.
std::size_t number_shown_length(double value, std::string_view xml_text);

}  // namespace qv::xlsx
