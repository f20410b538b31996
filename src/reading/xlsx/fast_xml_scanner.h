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
#include <memory>
#include <string_view>

#include "core/result.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {

// Gives the next block of the part's bytes; an empty block at the end.
using XmlBlockSource = std::function<Result<std::pair<const char*, std::size_t>>()>;

namespace fast_xml_detail {
class Scanner;
}

// The tokenizer, fed block by block. Each block is parsed where it lies; only
// a token left unfinished at its end is kept for the next one.
class FastXmlScanner {
 public:
  FastXmlScanner(std::string_view part_name, XmlHandler& handler);
  ~FastXmlScanner();
  FastXmlScanner(const FastXmlScanner&) = delete;
  FastXmlScanner& operator=(const FastXmlScanner&) = delete;

  // Reads a piece of a larger part, starting between two tokens `depth`
  // elements deep; an end tag of an element opened before the piece stops it
  // (left_fragment). Call before the first feed.
  void start_inside(std::size_t depth);
  // Parses the next block; false once the parse has stopped (a failure, an
  // other encoding, the piece left).
  bool feed(const char* data, std::size_t size);
  // Tells that the next byte of the input opens a tag, so that a text left
  // unfinished at the end of the last block is parsed now.
  void end_text();
  // Ends the input: fails unless the document is complete.
  Status finish();
  // The failure so far, if any.
  Status status() const;
  bool needs_full_parser() const;
  bool left_fragment() const;
  // True when everything fed has been parsed, nothing is left unfinished and
  // `depth` elements are open.
  bool between_tokens(std::size_t depth) const;
  // Counts bytes parsed elsewhere (from one point between tokens to another
  // at the same depth) as read, so that later failures tell the right place.
  void skip(const char* data, std::size_t size);

 private:
  std::unique_ptr<fast_xml_detail::Scanner> scanner_;
};

struct FastScanOutcome {
  Status status;
  // Set, with nothing passed to the handler, when the part declares an
  // encoding other than UTF-8: the caller parses it with expat instead.
  bool needs_full_parser = false;
};

FastScanOutcome fast_scan_xml(std::string_view part_name, const XmlBlockSource& next_block, XmlHandler& handler);

}  // namespace qv
