// Reading one message of the page's bridge (or one request line of the
// command test host) as parse_bounded_json does, with lone surrogates read
// as the replacement character, and with the cells of the sheets it
// carries, and the bytes of a file it hands over, read straight into compact
// form.
//
// An export call carries every cell of the page's sheets, each with its
// style: millions of texts and style objects, which as parsed JSON would take
// ten times the message itself. So the value of "rows" and of
// "cellStyles" in each object of the "sheets" array of the call's "args" is
// read while the message is parsed, into TextRows and CellStyleRows, and
// stands in the parsed message as a placeholder naming the rows read.
//
// A "save_pdf_file" call carries its file as an array of numbers, one per
// byte: as parsed JSON, sixteen bytes and more for each one. So when the
// message names that command before its "args" (as the page's bridge writes
// every call), the "data" array of the args is read into bytes the same way.
// Other values, and these when they are not arrays, are parsed as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bounded_json.h"
#include "core/cell_style_rows.h"
#include "core/result.h"
#include "core/text_rows.h"

namespace qv {

// The first element of rows that are not rows of texts (or not rows at all):
// the value found (a container stands as an empty one) and what was expected.
struct CellFault {
  enum class Expected { sequence, text };
  nlohmann::json found;
  Expected expected = Expected::sequence;
};

struct PreReadTextRows {
  TextRows rows;                    // empty when there is a fault
  std::optional<CellFault> fault;
};

struct PreReadStyleRows {
  CellStyleRows rows;               // empty when there is a fault
  std::optional<CellFault> fault;
};

// Bytes that arrive beside a message rather than in it (the shell takes a
// page's bytes posted ahead of its call so), read once, in pieces, by the
// command they are for.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Fills the start of `out`: the count read (0 at the end) or a failure text.
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

// An array of bytes: each element an integer from 0 to 255. The first
// element that is not one is the fault (a container stands as an empty one),
// and the bytes are then dropped. Or bytes handed over beside the message:
// `stream` is set and the rest is empty.
struct PreReadBytes {
  std::vector<std::uint8_t> bytes;
  std::optional<nlohmann::json> fault;
  std::shared_ptr<ByteStream> stream;
};

// The rows and bytes read from one message, in message order.
struct PreReadCells {
  std::vector<PreReadTextRows> texts;
  std::vector<PreReadStyleRows> styles;
  std::vector<PreReadBytes> bytes;
};

// The rows or bytes that a placeholder stands for: their index in
// PreReadCells's `texts` (for a "rows" value), `styles` (for a "cellStyles"
// value) or `bytes` (for a "data" value); none for any other value. A
// placeholder is a binary value, which JSON text cannot hold, so no value
// sent can pass for one.
std::optional<std::size_t> pre_read_index(const nlohmann::json& value);

// Sets `args[key]` to bytes handed over beside the message, as a placeholder
// of `cells`: the argument is then an array of those bytes.
void put_byte_stream(nlohmann::json& args, const std::string& key, std::shared_ptr<ByteStream> stream,
                     PreReadCells& cells);

struct PageMessage {
  nlohmann::json value;   // discarded when the text is not JSON
  bool too_deep = false;  // some array or object lay past the bound and was left out
  PreReadCells cells;
  // When the text is not JSON but began as an object whose "id" (a number)
  // came before the fault: that id, so that the call can still be answered.
  // Null otherwise.
  nlohmann::json unread_id;
};

// The failure of a call whose message is not JSON, answered by its unread_id.
inline constexpr std::string_view kUnreadableCall = "the call could not be read: its message is not valid JSON";
// The failure of a call with an id whose "cmd" is missing or not a text.
inline constexpr std::string_view kCallWithoutCommand = "the call names no command: its \"cmd\" is missing or not a text";

// A lone UTF-16 surrogate escape in a text of the message is read as U+FFFD
// (core/lone_surrogates.h).
PageMessage parse_page_message(std::string_view text, std::size_t max_depth = kMaxMessageDepth);

// The same for one line of `input`: up to its next LF (consumed, as is the
// rest of a line that is not JSON) or its end. The line is read as it is
// parsed, never held whole.
PageMessage parse_page_message_line(std::streambuf& input, std::size_t max_depth = kMaxMessageDepth);

}  // namespace qv
