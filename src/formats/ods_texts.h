// Failure texts of the ODS encoder.
#pragma once

#include <string>
#include <string_view>

namespace qv::ods_texts {

// The package could not be built.
inline std::string package_failed(std::string_view zip_text) {
  return "Failed to write the ODS package: " + std::string(zip_text);
}

// The content's rows, kept in a temporary file until the table's column count
// is known, could not be read back in full.
inline constexpr std::string_view kTemporaryContentShortText =
    "Failed to read back the temporary content of the ods file in full";

}  // namespace qv::ods_texts
