// The text of an input/output failure: the system's message for the error
// code, then the code, as in "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace qv {

std::string io_error_to_text(int error_number);

}  // namespace qv
