// An OpenDocument spreadsheet package: the zip archive that holds "mimetype"
// first and uncompressed (so a reader recognises the file by its first
// bytes), the manifest, a minimal styles and meta part, and the content part.
#pragma once

#include <string>

#include "core/result.h"

namespace qv {

// The package's bytes around `content_xml` (from OdsContentBuilder).
// Failure: the zip library's message, as ods_texts words it.
Result<std::string> ods_package(const std::string& content_xml);

}  // namespace qv
