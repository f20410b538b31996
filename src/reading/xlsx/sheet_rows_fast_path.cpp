/*
 * Reads a piece of sheetData straight from its bytes, without the XML tokenizer. read() loops over
 * "<row" tags. row() reads the row's attributes, reports any custom row style, then reads each
 * cell through cell() and cell_content(), which check and decode text the way the tokenizer does.
 * Cells before the sink's box row are typed and handed on one by one in a reused ScannedCell;
 * cells after it only widen a UsedRange, which is handed on once at the end. Any shape it does not
 * recognise makes it return nullopt at once. position_ carries the current row and last column
 * from one call to the next.
 */
#include "reading/xlsx/sheet_rows_fast_path.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "reading/decimal_number.h"
#include "reading/xlsx/sheet_cell_values.h"
#include "reading/xlsx/xml_text.h"

namespace qv {
namespace {

// What a byte may be, where the reader looks at it.
constexpr std::uint8_t kTextByte = 1;   // character data as it stands: no reference, no CR, ASCII
constexpr std::uint8_t kValueByte = 2;  // the same inside an attribute value, which ends at '"'
constexpr std::uint8_t kNameByte = 4;   // an attribute's name

// Builds the class table at compile time. Bytes 0x20 to 0x7F other than '<' and '&' are text, and
// the same minus '"' are value bytes. Letters, digits and ":_-." are name bytes, and tab and
// newline are text too. CR, other control bytes and bytes from 0x80 up get no class, so a fast
// skip stops there.
constexpr std::array<std::uint8_t, 256> byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0x20; b < 0x80; ++b) {
    if (b == '<' || b == '&') continue;
    classes[b] |= kTextByte;
    if (b != '"') classes[b] |= kValueByte;
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == ':' || b == '_' ||
        b == '-' || b == '.') {
      classes[b] |= kNameByte;
    }
  }
  classes['\t'] |= kTextByte;
  classes['\n'] |= kTextByte;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kByteClasses = byte_classes();

// One lookup and mask. The cast to unsigned char makes bytes above 0x7F index entries 128 to 255
// instead of going negative.
bool is(char c, std::uint8_t byte_class) { return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0; }
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// An attribute met twice is left to the tokenizer.
bool set_once(std::optional<std::string_view>& slot, std::string_view value) {
  // Returning false makes attributes() report Unknown, so the row or cell fails and read() returns
  // nullopt.
  if (slot) return false;
  slot = value;
  return true;
}

class RowsReader {
 public:
  RowsReader(std::string_view piece, const SharedStrings& strings, const StylesTable& styles, SheetCellSink& sink)
      : p_(piece.data()),
        end_(piece.data() + piece.size()),
        strings_(strings),
        styles_(styles),
        sink_(sink),
        box_from_row_(sink.cells_wanted_before_row()) {}

  // Each pass must find "<row" after white space; any other text declines. The box is handed to
  // the sink only if some cell with a value fell at or past box_from_row_.
  std::optional<SheetRowsPosition> read() {
    for (;;) {
      skip_space();
      if (p_ == end_) break;
      if (!tag_named("<row") || !row()) return std::nullopt;
    }
    if (!box_.empty) sink_.values_within(box_);
    return position_;
  }

 private:
  enum class TagEnd { Open, SelfClosed, Unknown };

  // The scanning loops below keep their place in a local, which the compiler
  // holds in a register.
  const char* skip_while(const char* p, std::uint8_t byte_class) const {
    while (p != end_ && is(*p, byte_class)) ++p;
    return p;
  }
  void skip_space() {
    const char* p = p_;
    while (p != end_ && is_space(*p)) ++p;
    p_ = p;
  }
  bool at(std::string_view text) const {
    // The length is checked first so memcmp never reads past end_.
    return static_cast<std::size_t>(end_ - p_) >= text.size() && std::memcmp(p_, text.data(), text.size()) == 0;
  }
  bool skip(std::string_view text) {
    if (!at(text)) return false;
    p_ += text.size();
    return true;
  }
  // A start tag "<name" followed by its attributes or its end; moves past the name.
  bool tag_named(std::string_view open) {
    // At least one byte must follow the name so it can be checked. "<c r=" matches "<c", but
    // "<col" does not, and neither does a name followed by a tab or newline.
    if (static_cast<std::size_t>(end_ - p_) <= open.size() || std::memcmp(p_, open.data(), open.size()) != 0) {
      return false;
    }
    const char next = p_[open.size()];
    if (next != ' ' && next != '>' && next != '/') return false;
    p_ += open.size();
    return true;
  }

  // Reads name="value" pairs up to the tag's end, each given to
  // on_attribute(name, value), which may refuse it. Values must stand as
  // written (no reference, ASCII, no white space other than spaces).
  template <typename OnAttribute>
  TagEnd attributes(OnAttribute&& on_attribute) {
    // Only spaces separate attributes. For ` r="A1" s="3">` the loop reads r=A1, then s=3, then
    // returns Open at '>'.
    for (;;) {
      if (p_ == end_) return TagEnd::Unknown;
      const char c = *p_;
      if (c == '>') {
        ++p_;
        return TagEnd::Open;
      }
      if (c == '/') {
        if (end_ - p_ < 2 || p_[1] != '>') return TagEnd::Unknown;
        p_ += 2;
        return TagEnd::SelfClosed;
      }
      if (c != ' ') return TagEnd::Unknown;
      const char* p = p_ + 1;
      while (p != end_ && *p == ' ') ++p;
      p_ = p;
      if (p_ == end_) return TagEnd::Unknown;
      // Trailing spaces, as in `<c r="A1" />`, return to the top, where '>' or '/' ends the tag.
      if (*p_ == '>' || *p_ == '/') continue;
      const char* name = p_;
      p_ = skip_while(p_, kNameByte);
      // The name must be followed directly by `="`. Spaces around '=' or single-quoted values
      // decline.
      if (p_ == name || end_ - p_ < 2 || p_[0] != '=' || p_[1] != '"') return TagEnd::Unknown;
      const std::string_view name_text(name, static_cast<std::size_t>(p_ - name));
      p_ += 2;
      const char* value = p_;
      p_ = skip_while(p_, kValueByte);
      // The value stops at the first byte without the value class. Unless that byte is the closing
      // quote (for example '&', '<', a tab or a non-ASCII byte), the tag is declined.
      if (p_ == end_ || *p_ != '"') return TagEnd::Unknown;
      const std::string_view value_text(value, static_cast<std::size_t>(p_ - value));
      ++p_;
      if (!on_attribute(name_text, value_text)) return TagEnd::Unknown;
    }
  }
  TagEnd any_attributes() {
    return attributes([](std::string_view, std::string_view) { return true; });
  }

  // The character data up to `close`, checked and decoded as the tokenizer does.
  bool text_until(std::string_view close, std::string_view& text) {
    // Plain text ending at '<' is used as it stands. Otherwise the run up to the next '<' is
    // validated, and decoded into decoded_ only when it has '&' or CR; the view then lives until
    // the next decode. The close tag must follow at once, and text reaching the piece's end
    // declines.
    const char* begin = p_;
    p_ = skip_while(p_, kTextByte);
    if (p_ == end_) return false;
    text = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
    if (*p_ != '<') {
      const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(end_ - p_));
      if (lt == nullptr) return false;
      p_ = static_cast<const char*>(lt);
      const std::string_view raw(begin, static_cast<std::size_t>(p_ - begin));
      if (check_raw_xml_text(raw)) return false;
      text = raw;
      if (raw.find_first_of("&\r") != std::string_view::npos) {
        decoded_.clear();
        if (append_decoded_xml_text(raw, false, decoded_)) return false;
        text = decoded_;
      }
    }
    return text.size() <= kMaxCellTextBytes && skip(close);
  }

  bool row() {
    std::optional<std::string_view> r, s, custom_format;
    const TagEnd tag = attributes([&](std::string_view name, std::string_view value) {
      if (name == "r") return set_once(r, value);
      if (name == "s") return set_once(s, value);
      if (name == "customFormat") return set_once(custom_format, value);
      return true;
    });
    // A row without a reference is numbered on from the one before the piece.
    if (tag == TagEnd::Unknown || !r) return false;
    // The row number must lie within 1..kMaxSheetRows. It becomes the position that read() returns
    // if this is the piece's last row.
    const auto number = parse_decimal_integer(*r);
    if (!number || *number < 1 || *number > kMaxSheetRows) return false;
    const auto row = static_cast<std::uint32_t>(*number);
    position_ = {true, row, row, 0};
    // Reported before the self-closed check so empty rows still carry their style. A missing or
    // unparsable s gives no call.
    if (custom_format && (*custom_format == "1" || *custom_format == "true")) {
      if (auto style = parse_style_index(s.value_or(""))) sink_.row_style(row, *style);
    }
    if (tag == TagEnd::SelfClosed) return true;
    // For example, with box_from_row_ 1000, row 999 is typed cell by cell and row 1000 only widens
    // the box.
    const bool box_only = row >= box_from_row_;
    for (;;) {
      skip_space();
      if (skip("</row>")) return true;
      if (!tag_named("<c") || !cell(row, box_only)) return false;
    }
  }

  bool cell(std::uint32_t row, bool box_only) {
    std::optional<std::string_view> r, s, t;
    const TagEnd tag = attributes([&](std::string_view name, std::string_view value) {
      if (name.size() != 1) return true;
      if (name[0] == 'r') return set_once(r, value);
      if (name[0] == 's') return set_once(s, value);
      if (name[0] == 't') return set_once(t, value);
      return true;
    });
    if (tag == TagEnd::Unknown) return false;
    // A cell without r takes the next column. A cell with r must lie in this row and strictly
    // right of the previous cell: after B5, "A5" or "B5" declines and "D5" is taken.
    std::uint32_t column = position_.last_column + 1;
    if (r) {
      const auto reference = parse_cell_reference(*r);
      // Cells go left to right within their own row.
      if (!reference || reference->first != row || reference->second < column) return false;
      column = reference->second;
    } else if (column > kMaxSheetColumns) {
      return false;
    }
    position_.last_column = column;
    SheetCellTexts texts;
    // A self-closed cell has no content and keeps empty texts.
    if (tag == TagEnd::Open && !cell_content(texts)) return false;
    const SheetCellType type = sheet_cell_type(t.value_or(""));
    if (box_only) {
      if (sheet_cell_has_value(type, texts, strings_)) box_.include(row, column);
      return true;
    }
    // cell_ is reset for each cell. Its texts may point into decoded_ or unescaped_, so they hold
    // only until the next cell is read.
    cell_ = ScannedCell{};
    cell_.row = row;
    cell_.column = column;
    if (s) cell_.style = parse_style_index(*s);
    type_sheet_cell(type, texts, strings_, styles_, cell_, unescaped_);
    sink_.cell(cell_);
    return true;
  }

  // [<f>formula</f>] [<v>value</v> | <is><t>text</t></is>] </c>
  bool cell_content(SheetCellTexts& texts) {
    // White space between these elements is not skipped, so "</f> <v>" declines. A "<v/>" or a
    // rich run inside <is> also fails the checks that follow.
    if (tag_named("<f")) {
      const TagEnd tag = any_attributes();
      if (tag == TagEnd::Unknown) return false;
      std::string_view formula;  // not kept, but it must read as the tokenizer reads it
      if (tag == TagEnd::Open && !text_until("</f>", formula)) return false;
    }
    if (skip("<v>")) {
      if (!text_until("</v>", texts.value)) return false;
      texts.has_value = true;
    } else if (skip("<is>")) {
      if (!tag_named("<t") || any_attributes() != TagEnd::Open || !text_until("</t>", texts.inline_text) ||
          !skip("</is>")) {
        return false;
      }
      texts.has_inline = true;
    }
    return skip("</c>");
  }

  const char* p_;
  const char* const end_;
  const SharedStrings& strings_;
  const StylesTable& styles_;
  SheetCellSink& sink_;
  const std::uint32_t box_from_row_;
  SheetRowsPosition position_;
  UsedRange box_;
  ScannedCell cell_;
  std::string decoded_, unescaped_;
};

}  // namespace

std::optional<SheetRowsPosition> read_sheet_rows_fast(std::string_view piece, const SharedStrings& strings,
                                                      const StylesTable& styles, SheetCellSink& sink) {
  return RowsReader(piece, strings, styles, sink).read();
}

}  // namespace qv
