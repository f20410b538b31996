// A small, fast XML tokenizer for worksheet parts, which are large and use a
// narrow subset of XML: elements with attributes, character data, entity and
// character references, CDATA sections, comments and processing
// instructions. It checks what the reader relies on (tags nest and match,
// references are known, texts are valid UTF-8 without control characters)
// and refuses a document type declaration, like the expat-based parser,
// through the same handler interface. Parts in another encoding than UTF-8
// are left to expat.
#pragma once

#include <functional>
#include <string_view>

#include "core/result.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {

// Gives the next block of the part's bytes; an empty block at the end.
using XmlBlockSource = std::function<Result<std::pair<const char*, std::size_t>>()>;

struct FastScanOutcome {
  Status status;
  // Set, with nothing passed to the handler, when the part declares an
  // encoding other than UTF-8: the caller parses it with expat instead.
  bool needs_full_parser = false;
};

FastScanOutcome fast_scan_xml(std::string_view part_name, const XmlBlockSource& next_block, XmlHandler& handler);

}  // namespace qv
