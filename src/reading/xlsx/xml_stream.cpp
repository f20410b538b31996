/*
 * Drives XML parts through expat or, for worksheets, through a faster tokenizer that can hand the
 * part back to expat. A Parser owns one expat parser and a ParseContext that the static callbacks
 * reach through expat's user data. The callbacks pass local names to the XmlHandler and count the
 * nesting depth. They stop the parse as soon as the handler sets its failure, the nesting passes
 * kMaxXmlDepth, or a DOCTYPE starts. feed() then turns that stop into a single failure text.
 */
#include "reading/xlsx/xml_stream.h"

#include <algorithm>
#include <cstring>
#include <expat.h>
#include <vector>

#include "reading/reader_texts.h"
#include "reading/xlsx/fast_xml_scanner.h"
#include "reading/xlsx/prefetching_reader.h"

namespace qv {
namespace {

constexpr std::size_t kParseBufferSize = 1 << 20;
// A part whose stated inflated size passes 8 MiB is inflated on a helper thread; an unknown stated
// size (0) never qualifies.
constexpr std::uint64_t kPrefetchThreshold = 8u << 20;

// Shared by a Parser and its callbacks. doctype_seen and too_deep tell feed() why expat stopped,
// since expat itself only reports an aborted parse.
struct ParseContext {
  XML_Parser parser;
  XmlHandler* handler;
  bool doctype_seen = false;
  bool too_deep = false;
  std::size_t depth = 0;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* context = static_cast<ParseContext*>(data);
  // The depth is raised before the check, so the 257th nested element is the first one refused,
  // and the handler never sees it.
  if (++context->depth > kMaxXmlDepth) {
    context->too_deep = true;
    XML_StopParser(context->parser, XML_FALSE);
    return;
  }
  context->handler->start(local_name(name), XmlAttributes(attributes));
  // Stopping with XML_FALSE is not resumable: the current XML_Parse or XML_ParseBuffer call
  // returns an error, and feed() then reports the handler's text in place of expat's.
  if (!context->handler->failure.empty()) XML_StopParser(context->parser, XML_FALSE);
}

void on_end(void* data, const XML_Char* name) {
  auto* context = static_cast<ParseContext*>(data);
  --context->depth;
  context->handler->end(local_name(name));
  if (!context->handler->failure.empty()) XML_StopParser(context->parser, XML_FALSE);
}

void on_text(void* data, const XML_Char* text, int length) {
  auto* context = static_cast<ParseContext*>(data);
  context->handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  if (!context->handler->failure.empty()) XML_StopParser(context->parser, XML_FALSE);
}

// Any DOCTYPE ends the parse at its start, before expat can read an internal subset or define
// entities.
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* context = static_cast<ParseContext*>(data);
  context->doctype_seen = true;
  XML_StopParser(context->parser, XML_FALSE);
}

class Parser {
 public:
  explicit Parser(XmlHandler& handler) : parser_(XML_ParserCreate(nullptr)) {
    context_.parser = parser_;
    context_.handler = &handler;
    XML_SetUserData(parser_, &context_);
    XML_SetElementHandler(parser_, on_start, on_end);
    XML_SetCharacterDataHandler(parser_, on_text);
    XML_SetStartDoctypeDeclHandler(parser_, on_doctype);
  }
  ~Parser() { XML_ParserFree(parser_); }

  // Parses `length` bytes already placed in the parser's buffer (or `data`).
  Status feed(std::string_view part_name, const char* data, std::size_t length, bool final) {
    const XML_Status status = data == nullptr ? XML_ParseBuffer(parser_, static_cast<int>(length), final)
                                              : XML_Parse(parser_, data, static_cast<int>(length), final);
    if (status == XML_STATUS_OK) return Status::ok();
    // The handler's failure is checked first, because expat's own error code would only say that
    // the parse was aborted.
    if (!context_.handler->failure.empty()) return Status::failure(context_.handler->failure);
    const auto line = XML_GetCurrentLineNumber(parser_);
    const auto column = XML_GetCurrentColumnNumber(parser_) + 1;
    if (context_.too_deep) {
      return Status::failure(reader_texts::workbook_xml_error(part_name, "elements nested too deeply", line, column));
    }
    if (context_.doctype_seen) {
      return Status::failure(
          reader_texts::workbook_xml_error(part_name, "document type declarations are not allowed", line, column));
    }
    return Status::failure(
        reader_texts::workbook_xml_error(part_name, XML_ErrorString(XML_GetErrorCode(parser_)), line, column));
  }

  void* buffer(std::size_t size) { return XML_GetBuffer(parser_, static_cast<int>(size)); }

 private:
  XML_Parser parser_;
  ParseContext context_;
};

}  // namespace

// Matches on local name only where the presence of a prefix agrees with prefixed: get("id") skips
// "r:id", and get("id", true) finds "r:id" but skips "id".
std::optional<std::string_view> XmlAttributes::get(std::string_view wanted, bool prefixed) const {
  for (const char** a = raw_; a[0] != nullptr; a += 2) {
    const std::string_view qualified(a[0]);
    const std::size_t colon = qualified.rfind(':');
    const bool has_prefix = colon != std::string_view::npos;
    if (has_prefix != prefixed) continue;
    if (local_name(qualified) == wanted) return std::string_view(a[1]);
  }
  return std::nullopt;
}

Status parse_xml_part(const ZipPackage& package, const std::string& stored_name, std::uint64_t size_limit,
                      XmlHandler& handler) {
  auto stream = package.open_part(stored_name, size_limit);
  if (!stream) return stream.status();
  Parser parser(handler);
  if (stream.value()->stated_size() > kPrefetchThreshold) {
    // A large part: inflated on a helper thread while this one parses.
    PrefetchingReader reader(*stream.value());
    for (;;) {
      auto block = reader.next();
      if (!block) return block.status();
      const auto [data, size] = block.value();
      // An empty block marks the end of the part. It is fed as a zero-length final chunk with a
      // non-null pointer, so feed() uses XML_Parse rather than XML_ParseBuffer.
      const bool final = size == 0;
      if (Status status = parser.feed(stored_name, final ? "" : data, size, final); !status) return status;
      if (final) return Status::ok();
    }
  }
  // Small parts get a small buffer; large ones are read a megabyte at a time.
  const std::size_t buffer_size = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(stream.value()->stated_size() + 1, 4096, kParseBufferSize));
  for (;;) {
    void* buffer = parser.buffer(buffer_size);
    if (buffer == nullptr) return Status::failure(reader_texts::workbook_invalid("out of memory parsing " + stored_name));
    auto got = stream.value()->read(static_cast<char*>(buffer), buffer_size);
    if (!got) return got.status();
    const bool final = got.value() == 0;
    if (Status status = parser.feed(stored_name, nullptr, got.value(), final); !status) return status;
    if (final) return Status::ok();
  }
}

Status parse_worksheet_part(const ZipPackage& package, const std::string& stored_name, std::uint64_t size_limit,
                            XmlHandler& handler) {
  FastScanOutcome outcome;
  {
    auto stream = package.open_part(stored_name, size_limit);
    if (!stream) return stream.status();
    ZipPartStream& part = *stream.value();
    if (part.stated_size() > kPrefetchThreshold) {
      PrefetchingReader reader(part);
      outcome = fast_scan_xml(stored_name, [&] { return reader.next(); }, handler);
    } else {
      std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(part.stated_size() + 1, 4096, kParseBufferSize)));
      outcome = fast_scan_xml(
          stored_name,
          [&]() -> Result<std::pair<const char*, std::size_t>> {
            // Every block points into the same buffer, so a block is valid only until the scanner
            // asks for the next one.
            auto got = part.read(buffer.data(), buffer.size());
            if (!got) return got.status();
            return std::pair<const char*, std::size_t>(buffer.data(), got.value());
          },
          handler);
    }
  }
  if (outcome.needs_full_parser) return parse_xml_part(package, stored_name, size_limit, handler);
  return outcome.status;
}

Status parse_xml_text(std::string_view part_name, std::string_view xml, XmlHandler& handler) {
  Parser parser(handler);
  return parser.feed(part_name, xml.data(), xml.size(), true);
}

}  // namespace qv
