#include "core/page_message.h"

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "core/depth_bounded_reader.h"
#include "core/lone_surrogates.h"

namespace qv {

namespace {

using nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;
using Expected = CellFault::Expected;

// The events of one diverted array, told by level: the level of a value is
// the number of arrays and objects around it within the diverted array (the
// array itself is 1), so a row is at level 1 and a cell at level 2.

// Rows of texts, each row an array. The first element of the wrong kind is
// the fault; everything after it is passed over.
class TextRowsReader {
 public:
  void open(std::size_t level, bool array) {
    if (faulted()) return;
    if (level == 1 && array) return;  // a row begins
    fault(array ? json::array() : json::object(), level);
  }
  void close(std::size_t level) {  // `level`: the closed value's
    if (level == 1 && !faulted()) result_.rows.end_row();
  }
  void text(std::size_t level, const std::string& value) {
    if (faulted()) return;
    if (level == 2) return result_.rows.add_cell(value);
    fault(json(value), level);
  }
  void scalar(std::size_t level, json value) {
    if (!faulted()) fault(std::move(value), level);
  }
  void key(std::string&) {}  // only inside a value already at fault
  PreReadTextRows take() {
    result_.rows.shrink_to_fit();
    return std::move(result_);
  }

 private:
  bool faulted() const { return result_.fault.has_value(); }
  void fault(json found, std::size_t level) {
    result_.fault = CellFault{std::move(found), level == 1 ? Expected::sequence : Expected::text};
    result_.rows = TextRows();
  }

  PreReadTextRows result_;
};

// Rows of styles, each row an array whose elements are any JSON values (a
// style object, or null). The first row that is not an array is the fault.
class StyleRowsReader {
 public:
  void open(std::size_t level, bool array) {
    if (faulted()) return;
    if (level == 1) {
      if (!array) fault(json::object());
      return;
    }
    // Most cells come with an empty style object: it is built only once it
    // turns out to hold a key.
    if (level == 2 && !array) {
      empty_object_ = true;
      return;
    }
    array ? style_builder_.start_array(static_cast<std::size_t>(-1))
          : style_builder_.start_object(static_cast<std::size_t>(-1));
  }
  void close(std::size_t level, bool array) {
    if (faulted()) return;
    if (level == 1) return builder_.end_row();
    if (level == 2 && empty_object_) {
      empty_object_ = false;
      return builder_.add_cell(json());
    }
    array ? style_builder_.end_array() : style_builder_.end_object();
    if (level == 2) builder_.add_cell(std::move(style_));
  }
  void text(std::size_t level, std::string& value) {
    if (faulted()) return;
    if (level == 1) return fault(json(value));
    if (level == 2) return builder_.add_cell(json(value));
    style_builder_.string(value);
  }
  void scalar(std::size_t level, json value) {
    if (faulted()) return;
    if (level == 1) return fault(std::move(value));
    if (level == 2) return builder_.add_cell(std::move(value));
    add_scalar(std::move(value));
  }
  void key(std::string& name) {
    if (faulted()) return;
    if (empty_object_) {
      empty_object_ = false;
      style_builder_.start_object(static_cast<std::size_t>(-1));
    }
    style_builder_.key(name);
  }
  PreReadStyleRows take() {
    PreReadStyleRows result;
    result.fault = std::move(fault_);
    if (!result.fault) result.rows = builder_.finish();
    return result;
  }

 private:
  bool faulted() const { return fault_.has_value(); }
  void fault(json found) {
    fault_ = CellFault{std::move(found), Expected::sequence};
    builder_ = CellStyleRows::Builder();
  }
  // A scalar inside a style, handed to the style's builder by its kind.
  void add_scalar(json value) {
    switch (value.type()) {
      case json::value_t::null: style_builder_.null(); break;
      case json::value_t::boolean: style_builder_.boolean(value.get<bool>()); break;
      case json::value_t::number_integer: style_builder_.number_integer(value.get<std::int64_t>()); break;
      case json::value_t::number_unsigned: style_builder_.number_unsigned(value.get<std::uint64_t>()); break;
      case json::value_t::number_float: style_builder_.number_float(value.get<double>(), {}); break;
      default: break;
    }
  }

  CellStyleRows::Builder builder_;
  std::optional<CellFault> fault_;
  // One builder for every style: each style is built into style_, which is
  // moved out when it closes, and the next one is built there anew.
  json style_;
  DomBuilder style_builder_{style_, false};
  bool empty_object_ = false;  // a style object opened and no key seen yet
};

// The elements of an array of bytes. The first element that is not an
// integer from 0 to 255 is the fault; everything after it is passed over.
class BytesReader {
 public:
  void open(std::size_t level, bool array) {
    if (level == 1) fault(array ? json::array() : json::object());
  }
  void text(std::size_t level, const std::string& value) {
    if (level == 1) fault(json(value));
  }
  void scalar(std::size_t level, json value) {
    if (level != 1 || faulted()) return;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFF) {
      result_.bytes.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
      return;
    }
    fault(std::move(value));
  }
  PreReadBytes take() { return std::move(result_); }

 private:
  bool faulted() const { return result_.fault.has_value(); }
  void fault(json found) {
    if (faulted()) return;
    result_.fault = std::move(found);
    result_.bytes = std::vector<std::uint8_t>();
  }

  PreReadBytes result_;
};

// The value that stands in the message for what the readers took.
json::binary_t placeholder(std::size_t index) { return json::binary_t(std::vector<std::uint8_t>(), index); }

// The message's events: built into the parsed message, except the "rows" and
// "cellStyles" arrays of the sheets of the call's arguments, and the "data"
// array of a "save_pdf_file" call's arguments, which go to their readers and
// stand in the message as placeholders.
class SheetCellsReader {
 public:
  SheetCellsReader(json& result, PreReadCells& cells) : dom_(result, false), cells_(cells) {}

  bool null() { return scalar(json()); }
  bool boolean(bool value) { return scalar(json(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    if (diverted_ == Diverted::none) return dom_.number_float(value, text);
    return scalar(json(value));
  }
  bool string(json::string_t& value) {
    switch (diverted_) {
      case Diverted::none:
        if (holder() == Role::message && next_key_ == Key::cmd) saves_pdf_file_ = value == kSavePdfFile;
        return dom_.string(value);
      case Diverted::texts: texts_->text(level_, value); return true;
      case Diverted::styles: styles_->text(level_, value); return true;
      case Diverted::bytes: bytes_->text(level_, value); return true;
    }
    return true;
  }
  bool binary(json::binary_t& value) { return diverted_ != Diverted::none || dom_.binary(value); }
  bool key(json::string_t& value) {
    switch (diverted_) {
      case Diverted::none: break;
      case Diverted::texts: texts_->key(value); return true;
      case Diverted::styles: styles_->key(value); return true;
      case Diverted::bytes: return true;  // only inside an element already at fault
    }
    next_key_ = key_named(value);
    return dom_.key(value);
  }

  bool start_object(std::size_t size) { return open(false, size); }
  bool start_array(std::size_t size) { return open(true, size); }
  bool end_object() { return close(false); }
  bool end_array() { return close(true); }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  // What an array or object built into the message is.
  enum class Role : std::uint8_t { other, message, args, sheets, sheet };
  // The keys that lead to the diverted arrays, and the command's name.
  enum class Key : std::uint8_t { other, cmd, args, sheets, rows, cell_styles, data };
  enum class Diverted : std::uint8_t { none, texts, styles, bytes };

  static constexpr std::string_view kSavePdfFile = "save_pdf_file";

  // The array or object the next value goes into.
  Role holder() const { return roles_.empty() ? Role::other : roles_.back(); }

  Key key_named(const std::string& name) const {
    const Role in = holder();
    if (in == Role::message && name == "cmd") return Key::cmd;
    if (in == Role::message && name == "args") return Key::args;
    if (in == Role::args && name == "sheets") return Key::sheets;
    if (in == Role::args && name == "data") return Key::data;
    if (in == Role::sheet && name == "rows") return Key::rows;
    if (in == Role::sheet && name == "cellStyles") return Key::cell_styles;
    return Key::other;
  }

  bool scalar(json value) {
    switch (diverted_) {
      case Diverted::none: return put_scalar(std::move(value));
      case Diverted::texts: texts_->scalar(level_, std::move(value)); return true;
      case Diverted::styles: styles_->scalar(level_, std::move(value)); return true;
      case Diverted::bytes: bytes_->scalar(level_, std::move(value)); return true;
    }
    return true;
  }
  bool put_scalar(json value) {
    switch (value.type()) {
      case json::value_t::null: return dom_.null();
      case json::value_t::boolean: return dom_.boolean(value.get<bool>());
      case json::value_t::number_integer: return dom_.number_integer(value.get<std::int64_t>());
      case json::value_t::number_unsigned: return dom_.number_unsigned(value.get<std::uint64_t>());
      default: return true;
    }
  }

  bool open(bool array, std::size_t size) {
    switch (diverted_) {
      case Diverted::none: break;
      case Diverted::texts: texts_->open(level_++, array); return true;
      case Diverted::styles: styles_->open(level_++, array); return true;
      case Diverted::bytes: bytes_->open(level_++, array); return true;
    }
    const Role in = holder();
    const Key key = is_object_(in) ? next_key_ : Key::other;
    if (array && in == Role::sheet && (key == Key::rows || key == Key::cell_styles)) {
      diverted_ = key == Key::rows ? Diverted::texts : Diverted::styles;
      diverted_ == Diverted::texts ? (void)texts_.emplace() : (void)styles_.emplace();
      level_ = 1;
      return true;
    }
    if (array && in == Role::args && key == Key::data && saves_pdf_file_) {
      diverted_ = Diverted::bytes;
      bytes_.emplace();
      level_ = 1;
      return true;
    }
    roles_.push_back(role_of(array, in, key));
    return array ? dom_.start_array(size) : dom_.start_object(size);
  }

  bool close(bool array) {
    if (diverted_ == Diverted::none) {
      roles_.pop_back();
      return array ? dom_.end_array() : dom_.end_object();
    }
    --level_;
    if (level_ > 0) {
      if (diverted_ == Diverted::texts) texts_->close(level_);
      if (diverted_ == Diverted::styles) styles_->close(level_, array);
      return true;
    }
    // The diverted array has closed: what it held is kept, and the message
    // holds a placeholder naming it.
    std::size_t index = 0;
    switch (diverted_) {
      case Diverted::texts:
        index = cells_.texts.size();
        cells_.texts.push_back(texts_->take());
        texts_.reset();
        break;
      case Diverted::styles:
        index = cells_.styles.size();
        cells_.styles.push_back(styles_->take());
        styles_.reset();
        break;
      case Diverted::bytes:
        index = cells_.bytes.size();
        cells_.bytes.push_back(bytes_->take());
        bytes_.reset();
        break;
      case Diverted::none: break;
    }
    diverted_ = Diverted::none;
    json::binary_t read = placeholder(index);
    return dom_.binary(read);
  }

  Role role_of(bool array, Role holder, Key key) const {
    if (roles_.empty()) return array ? Role::other : Role::message;
    if (!array && holder == Role::message && key == Key::args) return Role::args;
    if (array && holder == Role::args && key == Key::sheets) return Role::sheets;
    if (!array && holder == Role::sheets) return Role::sheet;
    return Role::other;
  }
  // Objects hold keyed values; the other roles here are arrays (or nothing).
  static bool is_object_(Role role) { return role == Role::message || role == Role::args || role == Role::sheet; }

  DomBuilder dom_;
  PreReadCells& cells_;
  std::vector<Role> roles_;  // one per array or object open in the message
  Key next_key_ = Key::other;
  Diverted diverted_ = Diverted::none;
  std::size_t level_ = 0;    // arrays and objects open within the diverted array
  std::optional<TextRowsReader> texts_;
  std::optional<StyleRowsReader> styles_;
  std::optional<BytesReader> bytes_;
  bool saves_pdf_file_ = false;  // the message's "cmd", so far, is "save_pdf_file"
};

}  // namespace

std::optional<std::size_t> pre_read_index(const json& value) {
  if (!value.is_binary() || !value.get_binary().has_subtype()) return std::nullopt;
  return static_cast<std::size_t>(value.get_binary().subtype());
}

void put_byte_stream(json& args, const std::string& key, std::shared_ptr<ByteStream> stream, PreReadCells& cells) {
  args[key] = json(placeholder(cells.bytes.size()));
  cells.bytes.push_back(PreReadBytes{{}, std::nullopt, std::move(stream)});
}

namespace {

// The characters of one line of a stream buffer, up to its LF (left unread) or end.
class LineIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  LineIterator() = default;
  explicit LineIterator(std::streambuf* input) : input_(input) {}
  char operator*() const { return std::streambuf::traits_type::to_char_type(input_->sgetc()); }
  LineIterator& operator++() {
    input_->sbumpc();
    return *this;
  }
  LineIterator operator++(int) {
    LineIterator before = *this;
    input_->sbumpc();
    return before;
  }
  // Every iterator is at the end once the line is.
  bool operator==(const LineIterator& other) const { return at_end() == other.at_end(); }
  bool operator!=(const LineIterator& other) const { return !(*this == other); }

 private:
  bool at_end() const {
    if (input_ == nullptr) return true;
    const auto c = input_->sgetc();
    return c == std::streambuf::traits_type::eof() || c == '\n';
  }
  std::streambuf* input_ = nullptr;
};

// `parse(reader)` runs nlohmann's parser over the input with the reader given.
template <typename Parse>
PageMessage parse_message_with(Parse parse, std::size_t max_depth) {
  PageMessage parsed;
  SheetCellsReader cells(parsed.value, parsed.cells);
  DepthBoundedReader reader(cells, max_depth);
  const bool read = parse(reader);
  if (!read) {
    // What was read up to the fault stands in the value.
    if (parsed.value.is_object()) {
      const auto id = parsed.value.find("id");
      if (id != parsed.value.end() && id->is_number()) parsed.unread_id = *id;
    }
    parsed.value = json(json::value_t::discarded);
    parsed.cells = PreReadCells();
    return parsed;
  }
  parsed.too_deep = reader.too_deep();
  return parsed;
}

}  // namespace

PageMessage parse_page_message(std::string_view text, std::size_t max_depth) {
  // Read as it stands first: a lone surrogate is rare, and the text is then
  // read a second time with it mended.
  PageMessage parsed = parse_message_with(
      [text](auto& reader) { return json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true); },
      max_depth);
  if (!parsed.value.is_discarded()) return parsed;
  return parse_message_with(
      [text](auto& reader) {
        using Mended = LoneSurrogateMender<const char*>;
        return json::sax_parse(Mended(text.data(), text.data() + text.size()), Mended(), &reader,
                               json::input_format_t::json, /*strict=*/true);
      },
      max_depth);
}

PageMessage parse_page_message_line(std::streambuf& input, std::size_t max_depth) {
  PageMessage parsed = parse_message_with(
      [&input](auto& reader) {
        using Mended = LoneSurrogateMender<LineIterator>;
        return json::sax_parse(Mended(LineIterator(&input), LineIterator()), Mended(), &reader,
                               json::input_format_t::json, /*strict=*/true);
      },
      max_depth);
  // What is left of the line (all of it past a fault) and its LF.
  for (auto c = input.sbumpc(); c != std::streambuf::traits_type::eof() && c != '\n'; c = input.sbumpc()) {
  }
  return parsed;
}

}  // namespace qv
