// "save_pdf_file": stores the bytes the page produced under the page's path,
// synchronously, on the thread that delivers page calls. Missing folders above
// the file are created. The bytes go to a temporary file beside the target
// that is renamed into place, so a failed write leaves no partial file and an
// earlier file at the path intact. An existing file with other hard links, or
// in a folder that lets no temporary file be created, is truncated and
// written in place instead. Failures are "{} (os error {})" texts. The
// bytes come in the call as an array of numbers, or handed over ahead of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/page_call.h"
#include "core/result.h"

namespace qv {

Status save_file_bytes(const std::string& path, const std::vector<std::uint8_t>& data);
// The same with the bytes read from `stream` as they are written, never held
// whole; a failed read fails the save as a failed write does.
Status save_file_stream(const std::string& path, ByteStream& stream);

// Reads `path` then `data` and answers null or the failure text before returning.
void run_save_pdf_file(PageCall call);

}  // namespace qv
