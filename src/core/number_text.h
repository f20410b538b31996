// Texts of 64-bit floats in the named forms that the program writes. Every
// form uses the shortest decimal digits that read back as the same value and
// differs only in where the digits go:
//
//   form        positional for exponents   whole values   others
//   Page        -6 .. 20                   3, 1500        1e+21, 1e-7, 1.5e-7
//   BatchJson   -5 .. 15                   3.0, 1500.0    1e+16, 1e-6, 1.5e-6
//
// (the exponent is the decimal exponent of the first significant digit, so
// 0.00001 is written positionally in both forms). Exponent form is the first
// digit, a point and the further digits when there are any, "e", the sign "+"
// or "-" and the exponent without leading zeros. A negative value has "-" in
// front, -0 included ("-0.0" in BatchJson). Values that are not finite have no
// text in these forms; callers decide what to write for them.
#pragma once

#include <string>

namespace qv {

enum class NumberTextForm {
  // The page's own number form (what a script's number-to-text gives).
  Page,
  // The batch export's values in JSON, SQL and delimited text.
  BatchJson,
};

// Appends the text of a finite `value` in `form` to `out`.
void append_number_text(std::string& out, double value, NumberTextForm form);
std::string number_text(double value, NumberTextForm form);

}  // namespace qv
