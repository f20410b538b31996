#include "reading/xlsx/fast_xml_scanner.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "reading/reader_texts.h"
#include "reading/xlsx/xml_text.h"

namespace qv {
namespace fast_xml_detail {

// Unconsumed input past this is a token that never ends.
constexpr std::size_t kMaxPendingBytes = 64u << 20;
// Text longer than this that has not ended yet is handed on in pieces.
constexpr std::size_t kTextPieceBytes = 1u << 20;

std::uint64_t count_lines(const char* p, std::size_t size) {
  std::uint64_t lines = 0;
  const char* end = p + size;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++lines;
    ++p;
  }
  return lines;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

class Scanner {
 public:
  Scanner(std::string_view part, XmlHandler& handler) : part_(part), handler_(handler) {}

  // Starts `depth` elements deep, past the document's start: the scanner then
  // reads a piece of a larger part, and stops at an end tag of an element
  // opened before the piece.
  void start_inside(std::size_t depth) {
    started_ = root_seen_ = true;
    depth_ = base_depth_ = depth;
    fragment_ = true;
  }

  bool feed(const char* data, std::size_t size) {
    if (!error_.empty() || needs_full_parser_ || left_fragment_) return false;
    if (size == 0) return true;
    // A block is parsed where it lies; only a token it leaves unfinished is
    // copied, to be completed by the next block.
    const bool in_place = pending_.empty();
    if (!in_place) pending_.append(data, size);
    buf_ = in_place ? data : pending_.data();
    n_ = in_place ? size : pending_.size();
    const std::size_t consumed = process(false);
    if (!error_.empty() || needs_full_parser_) return false;
    advance_position(consumed);
    if (in_place) pending_.assign(data + consumed, size - consumed);
    else pending_.erase(0, consumed);
    buf_ = pending_.data();
    n_ = pending_.size();
    if (left_fragment_) return false;
    if (pending_.size() + text_run_bytes_ > kMaxPendingBytes) {
      if (text_run_bytes_ > 0) lines_before_ = text_run_lines_before_, column_before_ = text_run_column_before_;
      fail(0, "token too long");
      return false;
    }
    return true;
  }

  Status finish() {
    if (error_.empty() && !needs_full_parser_) {
      buf_ = pending_.data();
      n_ = pending_.size();
      process(true);
      if (error_.empty() && !needs_full_parser_ && !root_closed_) fail(n_, root_seen_ ? "unclosed token" : "no element found");
    }
    return error_.empty() ? Status::ok() : Status::failure(error_);
  }

  // The next byte of the input opens a tag: a text left unfinished at the
  // end of the last block is complete.
  void end_text() {
    if (!error_.empty() || needs_full_parser_ || left_fragment_ || pending_.empty() || pending_[0] == '<') return;
    buf_ = pending_.data();
    n_ = pending_.size();
    text(0, n_);
    if (!handler_.failure.empty() && error_.empty()) error_ = handler_.failure;
    if (!error_.empty()) return;
    advance_position(n_);
    text_run_bytes_ = 0;
    text_searched_ = 0;
    pending_.clear();
    buf_ = pending_.data();
    n_ = 0;
  }

  const std::string& error() const { return error_; }
  bool needs_full_parser() const { return needs_full_parser_; }
  bool left_fragment() const { return left_fragment_; }
  bool between_tokens(std::size_t depth) const {
    return error_.empty() && !needs_full_parser_ && root_seen_ && !root_closed_ && pending_.empty() &&
           text_run_bytes_ == 0 && depth_ == depth;
  }
  std::size_t depth() const { return depth_; }

  // Counts `size` bytes read elsewhere (between two tokens) as passed.
  void skip(const char* data, std::size_t size) {
    buf_ = data;
    n_ = size;
    advance_position(size);
    buf_ = pending_.data();
    n_ = pending_.size();
  }

 private:
  // Moves the line and column of the input's start past buf_[0, consumed).
  void advance_position(std::size_t consumed) {
    const char* last_line_end = static_cast<const char*>(memrchr(buf_, '\n', consumed));
    if (last_line_end == nullptr) {
      column_before_ += consumed;
      return;
    }
    lines_before_ += count_lines(buf_, static_cast<std::size_t>(last_line_end - buf_) + 1);
    column_before_ = static_cast<std::size_t>(buf_ + consumed - last_line_end - 1);
  }

  // Parses every complete token of buf_; returns how many bytes it used.
  std::size_t process(bool final) {
    const char* const begin = buf_;
    const std::size_t n = n_;
    std::size_t pos = 0;
    if (!started_) {
      if (n < 3 && !final) return 0;
      started_ = true;
      const auto* bytes = reinterpret_cast<const unsigned char*>(begin);
      if (n >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        needs_full_parser_ = true;  // UTF-16
        return 0;
      }
      if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) pos = 3;
      first_token_at_ = pos;
    }
    while (pos < n && error_.empty() && !needs_full_parser_ && !left_fragment_) {
      if (begin[pos] != '<') {
        // Text that ran past the last block was searched already up to its end.
        const std::size_t searched = pos == 0 ? text_searched_ : 0;
        text_searched_ = 0;
        const void* lt = std::memchr(begin + pos + searched, '<', n - pos - searched);
        if (lt == nullptr && !final) {
          // A long run of text is handed on in pieces, so it is neither held
          // whole nor copied again with every block.
          const std::size_t piece_end = text_piece_end(pos, n);
          if (piece_end > pos) {
            if (text_run_bytes_ == 0) {
              text_run_lines_before_ = lines_before_;
              text_run_column_before_ = column_before_;
            }
            text(pos, piece_end);
            text_run_bytes_ += piece_end - pos;
            if (!handler_.failure.empty() && error_.empty()) error_ = handler_.failure;
          }
          text_searched_ = n - piece_end;
          return piece_end;
        }
        text_run_bytes_ = 0;
        const std::size_t end = lt == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lt) - begin);
        text(pos, end);
        pos = end;
        continue;
      }
      if (pos + 1 >= n) return final ? (fail(pos, "unclosed token"), pos) : pos;
      const char kind = begin[pos + 1];
      std::size_t next;
      if (kind == '?') next = instruction(pos, final);
      else if (kind == '!') next = markup_declaration(pos, final);
      else if (kind == '/') next = end_tag(pos, final);
      else next = start_tag(pos, final);
      if (next == 0) return pos;  // the token is not complete yet
      pos = next;
      if (!handler_.failure.empty()) {
        error_ = handler_.failure;
        return pos;
      }
    }
    return pos;
  }

  // Where a piece of the unfinished text buf_[from, to) may end: past
  // kTextPieceBytes only, and never inside a UTF-8 sequence, a reference or
  // a CR LF pair. `from` when no piece is due.
  std::size_t text_piece_end(std::size_t from, std::size_t to) const {
    if (to - from < kTextPieceBytes) return from;
    const char* p = buf_;
    std::size_t end = to;
    while (end > from && (static_cast<unsigned char>(p[end - 1]) >= 0x80 || p[end - 1] == '\r')) --end;
    const void* amp = memrchr(p + from, '&', end - from);
    if (amp != nullptr && std::memchr(amp, ';', static_cast<std::size_t>(p + end - static_cast<const char*>(amp))) == nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(amp) - p);
    }
    return end;
  }

  void fail(std::size_t at, std::string_view reason) {
    if (!error_.empty()) return;
    const char* begin = buf_;
    const std::size_t clamped = std::min(at, n_);
    const std::uint64_t line = lines_before_ + 1 + count_lines(begin, clamped);
    const char* line_start = static_cast<const char*>(memrchr(begin, '\n', clamped));
    const std::uint64_t column =
        line_start == nullptr ? column_before_ + clamped + 1 : static_cast<std::uint64_t>(begin + clamped - line_start);
    error_ = reader_texts::workbook_xml_error(part_, reason, line, column);
  }

  // Checks raw character data: no control characters, valid UTF-8.
  bool check_raw(std::size_t from, std::size_t to) {
    if (auto fault = check_raw_xml_text(std::string_view(buf_ + from, to - from))) {
      fail(from + fault->at, fault->reason);
      return false;
    }
    return true;
  }

  // Appends raw[from, to) to out with references decoded and line ends
  // normalised; in attribute values white space becomes a space.
  bool decode(std::size_t from, std::size_t to, bool attribute, std::string& out) {
    if (auto fault = append_decoded_xml_text(std::string_view(buf_ + from, to - from), attribute, out)) {
      fail(from + fault->at, fault->reason);
      return false;
    }
    return true;
  }

  void text(std::size_t from, std::size_t to) {
    if (!check_raw(from, to)) return;
    const std::string_view raw(buf_ + from, to - from);
    if (depth_ == 0) {
      for (char c : raw) {
        if (!is_space(c)) {
          fail(from, root_closed_ ? "junk after document element" : "syntax error");
          return;
        }
      }
      return;
    }
    if (raw.find_first_of("&\r") == std::string_view::npos) {
      handler_.text(raw);
      return;
    }
    decoded_.clear();
    if (decode(from, to, false, decoded_)) handler_.text(decoded_);
  }

  // <?...?>; the XML declaration may name an encoding other than UTF-8.
  std::size_t instruction(std::size_t pos, bool final) {
    const char* p = buf_;
    const char* end = static_cast<const char*>(memmem(p + pos + 2, n_ - pos - 2, "?>", 2));
    if (end == nullptr) return final ? (fail(pos, "unclosed token"), n_) : 0;
    const std::string_view body(p + pos + 2, static_cast<std::size_t>(end - p) - pos - 2);
    if (pos == first_token_at_ && lines_before_ == 0 && column_before_ == 0 && !root_seen_ && !declaration_seen_ && body.substr(0, 4) == "xml ") {
      declaration_seen_ = true;
      const std::size_t at = body.find("encoding");
      if (at != std::string_view::npos) {
        const std::size_t quote = body.find_first_of("\"'", at);
        const std::size_t close = quote == std::string_view::npos ? quote : body.find(body[quote], quote + 1);
        if (close != std::string_view::npos) {
          const std::string_view encoding = body.substr(quote + 1, close - quote - 1);
          if (!equals_ignoring_case(encoding, "utf-8")) needs_full_parser_ = true;
        }
      }
    }
    return static_cast<std::size_t>(end - p) + 2;
  }

  // <!-- -->, <![CDATA[ ]]>; a document type declaration is refused.
  std::size_t markup_declaration(std::size_t pos, bool final) {
    const char* p = buf_;
    const std::size_t n = n_;
    auto starts = [&](std::string_view prefix) { return n - pos >= prefix.size() && std::memcmp(p + pos, prefix.data(), prefix.size()) == 0; };
    if (n - pos < 9 && !final) return 0;
    if (starts("<!--")) {
      const char* end = static_cast<const char*>(memmem(p + pos + 4, n - pos - 4, "-->", 3));
      if (end == nullptr) return final ? (fail(pos, "unclosed token"), n) : 0;
      return static_cast<std::size_t>(end - p) + 3;
    }
    if (starts("<![CDATA[")) {
      const char* end = static_cast<const char*>(memmem(p + pos + 9, n - pos - 9, "]]>", 3));
      if (end == nullptr) return final ? (fail(pos, "unclosed token"), n) : 0;
      const std::size_t from = pos + 9, to = static_cast<std::size_t>(end - p);
      if (depth_ == 0) {
        fail(pos, "syntax error");
        return n;
      }
      if (!check_raw(from, to)) return n;
      decoded_.clear();
      for (std::size_t i = from; i < to; ++i) {
        if (p[i] == '\r') {
          if (i + 1 < to && p[i + 1] == '\n') ++i;
          decoded_ += '\n';
        } else {
          decoded_ += p[i];
        }
      }
      handler_.text(decoded_);
      return to + 3;
    }
    if (starts("<!DOCTYPE")) fail(pos, "document type declarations are not allowed");
    else fail(pos, "syntax error");
    return n;
  }

  std::size_t end_tag(std::size_t pos, bool final) {
    const char* p = buf_;
    const void* gt = std::memchr(p + pos, '>', n_ - pos);
    if (gt == nullptr) return final ? (fail(pos, "unclosed token"), n_) : 0;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(gt) - p);
    std::string_view name(p + pos + 2, end - pos - 2);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    if (fragment_ && name_starts_.empty()) {
      left_fragment_ = true;  // closes an element opened before the piece
      return pos;
    }
    if (depth_ == 0 || name != open_name()) {
      fail(pos, "mismatched tag");
      return n_;
    }
    handler_.end(local_name(name));
    names_.resize(name_starts_.back());
    name_starts_.pop_back();
    --depth_;
    if (depth_ == 0) root_closed_ = true;
    return end + 1;
  }

  std::string_view open_name() const { return std::string_view(names_).substr(name_starts_.back()); }

  std::size_t start_tag(std::size_t pos, bool final) {
    const char* p = buf_;
    const std::size_t n = n_;
    // One pass over the tag: its name, then name="value" pairs, written to
    // one block of NUL-ended texts. Running out of input means the tag is
    // not complete yet.
    auto incomplete = [&]() -> std::size_t { return final ? (fail(pos, "unclosed token"), n) : 0; };
    std::size_t at = pos + 1;
    while (at < n && !is_space(p[at]) && p[at] != '/' && p[at] != '>') ++at;
    if (at >= n) return incomplete();
    const std::string_view name(p + pos + 1, at - pos - 1);
    if (name.empty()) {
      fail(pos, "not well-formed (invalid token)");
      return n;
    }
    if (root_closed_) {
      fail(pos, "junk after document element");
      return n;
    }
    attribute_text_.clear();
    attribute_offsets_.clear();
    bool self_closing = false;
    for (;;) {
      while (at < n && is_space(p[at])) ++at;
      if (at >= n) return incomplete();
      if (p[at] == '>') break;
      if (p[at] == '/') {
        if (at + 1 >= n) return incomplete();
        if (p[at + 1] != '>') {
          fail(at, "not well-formed (invalid token)");
          return n;
        }
        self_closing = true;
        ++at;
        break;
      }
      const std::size_t name_begin = at;
      while (at < n && !is_space(p[at]) && p[at] != '=' && p[at] != '>' && p[at] != '/') ++at;
      const std::size_t name_end = at;
      while (at < n && is_space(p[at])) ++at;
      if (at >= n) return incomplete();
      if (p[at] != '=') {
        fail(name_begin, "not well-formed (invalid token)");
        return n;
      }
      ++at;
      while (at < n && is_space(p[at])) ++at;
      if (at >= n) return incomplete();
      if (p[at] != '"' && p[at] != '\'') {
        fail(at, "not well-formed (invalid token)");
        return n;
      }
      const char q = p[at];
      const std::size_t value_begin = ++at;
      const void* close_quote = std::memchr(p + at, q, n - at);
      if (close_quote == nullptr) return incomplete();
      const std::size_t value_end = static_cast<std::size_t>(static_cast<const char*>(close_quote) - p);
      at = value_end + 1;
      if (at >= n) return incomplete();
      if (!is_space(p[at]) && p[at] != '>' && p[at] != '/') {
        fail(at, "not well-formed (invalid token)");
        return n;
      }
      if (!check_raw(value_begin, value_end)) return n;
      attribute_offsets_.push_back(attribute_text_.size());
      attribute_text_.append(p + name_begin, name_end - name_begin);
      attribute_text_ += '\0';
      attribute_offsets_.push_back(attribute_text_.size());
      if (!decode(value_begin, value_end, true, attribute_text_)) return n;
      attribute_text_ += '\0';
    }
    attribute_pointers_.clear();
    for (std::size_t offset : attribute_offsets_) attribute_pointers_.push_back(attribute_text_.data() + offset);
    attribute_pointers_.push_back(nullptr);
    root_seen_ = true;
    const std::string_view local = local_name(name);
    handler_.start(local, XmlAttributes(attribute_pointers_.data()));
    if (self_closing) {
      if (handler_.failure.empty()) handler_.end(local);
      if (depth_ == 0) root_closed_ = true;
    } else {
      if (depth_ >= kMaxXmlDepth) {
        fail(pos, "elements nested too deeply");
        return n;
      }
      name_starts_.push_back(names_.size());
      names_.append(name);
      ++depth_;
    }
    return at + 1;
  }

  std::string_view part_;
  XmlHandler& handler_;
  std::string pending_;
  // The bytes being parsed: a block as given, or pending_ when a token ran
  // past the previous block.
  const char* buf_ = nullptr;
  std::size_t n_ = 0;
  std::size_t text_searched_ = 0;  // bytes of the text at pending_'s start known to hold no '<'
  std::uint64_t text_run_bytes_ = 0;  // of the unfinished text, the bytes handed on in pieces
  std::uint64_t text_run_lines_before_ = 0, text_run_column_before_ = 0;
  // The line ends before buf_, and the bytes between the last of them and buf_.
  std::uint64_t lines_before_ = 0, column_before_ = 0;
  std::string error_;
  bool needs_full_parser_ = false;
  bool started_ = false, declaration_seen_ = false;
  std::size_t first_token_at_ = 0;
  bool root_seen_ = false, root_closed_ = false;
  std::size_t depth_ = 0;
  bool fragment_ = false, left_fragment_ = false;
  std::size_t base_depth_ = 0;
  std::string names_;                      // the open elements' names, one after another
  std::vector<std::size_t> name_starts_;
  std::string decoded_;
  std::string attribute_text_;
  std::vector<std::size_t> attribute_offsets_;
  std::vector<const char*> attribute_pointers_;
};

}  // namespace fast_xml_detail

using fast_xml_detail::Scanner;

FastXmlScanner::FastXmlScanner(std::string_view part_name, XmlHandler& handler)
    : scanner_(std::make_unique<Scanner>(part_name, handler)) {}
FastXmlScanner::~FastXmlScanner() = default;
void FastXmlScanner::start_inside(std::size_t depth) { scanner_->start_inside(depth); }
bool FastXmlScanner::feed(const char* data, std::size_t size) { return scanner_->feed(data, size); }
void FastXmlScanner::end_text() { scanner_->end_text(); }
Status FastXmlScanner::finish() { return scanner_->finish(); }
Status FastXmlScanner::status() const {
  return scanner_->error().empty() ? Status::ok() : Status::failure(scanner_->error());
}
bool FastXmlScanner::needs_full_parser() const { return scanner_->needs_full_parser(); }
bool FastXmlScanner::left_fragment() const { return scanner_->left_fragment(); }
bool FastXmlScanner::between_tokens(std::size_t depth) const { return scanner_->between_tokens(depth); }
void FastXmlScanner::skip(const char* data, std::size_t size) { scanner_->skip(data, size); }

FastScanOutcome fast_scan_xml(std::string_view part_name, const XmlBlockSource& next_block, XmlHandler& handler) {
  FastXmlScanner scanner(part_name, handler);
  FastScanOutcome outcome;
  for (;;) {
    auto block = next_block();
    if (!block) {
      outcome.status = block.status();
      return outcome;
    }
    const auto [data, size] = block.value();
    if (size == 0 || !scanner.feed(data, size)) break;
  }
  if (!scanner.needs_full_parser()) outcome.status = scanner.finish();
  outcome.needs_full_parser = scanner.needs_full_parser();
  return outcome;
}

}  // namespace qv
