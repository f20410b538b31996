// Failure texts of the ODS encoder.
#pragma once

#include <string>
#include <string_view>

namespace qv::ods_texts {

// The package could not be built.
inline std::string package_failed(std::string_view zip_text) {
  return "Failed to write the ODS package: " + std::string(zip_text);
}

}  // namespace qv::ods_texts
