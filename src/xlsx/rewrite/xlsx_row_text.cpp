/*
 * Reads and rewrites one worksheet row kept as XML text, without building a tree. A small scanner
 * reads a start tag with its attributes as written, finds the matching end tag by counting nested
 * elements of the same name, and RowCells walks a row's children one by one, giving each cell's
 * column. The public functions build on it to copy a row's attributes, tell whether the row is
 * hidden, find one cell's text by column, read a cell that holds nothing but a value, and write a
 * row anew at another row number with its cells renumbered, moved between columns and their
 * formulas shifted.
 */
#include "xlsx/rewrite/xlsx_row_text.h"

#include <vector>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

// An attribute as it stands in the scanned text. Its value is never unescaped, and its quote is
// kept, so append_attribute writes it back exactly as it was read.
struct Attribute {
  std::string_view name;
  std::string_view raw;  // the value as written, between its quotes
  char quote = '"';
};

// Filled by read_start_tag. One instance can be reused across calls, because each read clears its
// attributes first.
struct StartTag {
  std::string_view name;  // qualified
  std::vector<Attribute> attributes;
  std::size_t end = 0;  // just past its ">"
  bool self_closing = false;

  // Matches by local name, so "x:r" is found as "r"; with duplicates, the first one wins.
  const Attribute* find(std::string_view local) const {
    for (const Attribute& attribute : attributes) {
      if (local_of_name(attribute.name) == local) return &attribute;
    }
    return nullptr;
  }
};

// The start tag at `at` (its "<"), quotes respected. False when there is none.
bool read_start_tag(std::string_view text, std::size_t at, StartTag& tag) {
  tag.attributes.clear();
  if (at >= text.size() || text[at] != '<') return false;
  std::size_t i = at + 1;
  while (i < text.size() && !is_xml_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
  tag.name = text.substr(at + 1, i - at - 1);
  if (tag.name.empty()) return false;
  // Each round skips spaces and then either closes the tag or reads one name="value" pair; running
  // off the text at any point is a failure.
  for (;;) {
    while (i < text.size() && is_xml_space(text[i])) ++i;
    if (i >= text.size()) return false;
    if (text[i] == '>') {
      tag.self_closing = false;
      tag.end = i + 1;
      return true;
    }
    if (text[i] == '/') {
      if (i + 1 >= text.size() || text[i + 1] != '>') return false;
      tag.self_closing = true;
      tag.end = i + 2;
      return true;
    }
    const std::size_t name_start = i;
    while (i < text.size() && text[i] != '=' && !is_xml_space(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < text.size() && is_xml_space(text[i])) ++i;
    if (name.empty() || i >= text.size() || text[i] != '=') return false;
    ++i;
    while (i < text.size() && is_xml_space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i];
    // The value runs to the next quote of the same kind, so ">" or the other quote may stand
    // inside it: in a='x">y', the value is x">y.
    const std::size_t value_end = text.find(quote, i + 1);
    if (value_end == std::string_view::npos) return false;
    tag.attributes.push_back({name, text.substr(i + 1, value_end - i - 1), quote});
    i = value_end + 1;
  }
}

// Where the end tag of the element named `name` whose start tag ends at
// `from` begins, and just past it; none for text that is not well formed.
std::optional<std::pair<std::size_t, std::size_t>> end_tag(std::string_view text, std::size_t from, std::string_view name) {
  // Counts open elements of the given name. Starting after "<a>" in "<a><a/><a>1</a></a>", the
  // self-closing one is ignored, the inner "<a>" raises depth to 2, the first "</a>" lowers it to
  // 1, and the second is returned.
  std::size_t depth = 1;
  StartTag inner;
  for (std::size_t i = from; i < text.size();) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) return std::nullopt;
    // Markup that past_other_markup steps over is skipped whole, so any "<" inside it is not taken
    // for a tag.
    if (const std::size_t past = past_other_markup(text, open); past != std::string_view::npos) {
      i = past;
      continue;
    }
    if (open + 1 < text.size() && text[open + 1] == '/') {
      const std::size_t close = text.find('>', open);
      if (close == std::string_view::npos) return std::nullopt;
      std::size_t n = open + 2;
      while (n < close && !is_xml_space(text[n])) ++n;
      // The name compared is the qualified one, so the prefix must match. `--depth` runs only on a
      // match, by short-circuit; other end tags are passed over.
      if (text.substr(open + 2, n - open - 2) == name && --depth == 0) return std::make_pair(open, close + 1);
      i = close + 1;
      continue;
    }
    if (!read_start_tag(text, open, inner)) return std::nullopt;
    if (!inner.self_closing && inner.name == name) ++depth;
    i = inner.end;
  }
  return std::nullopt;
}

// An element's text as written (entity references and CDATA sections) read.
std::string element_text(std::string_view raw) {
  // Without CDATA the whole text is unescaped at once. Otherwise the pieces between sections are
  // unescaped and each section's content is taken literally (9 is the length of "<![CDATA["); an
  // unclosed section runs to the end.
  if (raw.find("<![CDATA[") == std::string_view::npos) return unescape_xml_text(raw);
  std::string text;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t cdata = raw.find("<![CDATA[", i);
    text += unescape_xml_text(raw.substr(i, (cdata == std::string_view::npos ? raw.size() : cdata) - i));
    if (cdata == std::string_view::npos) break;
    const std::size_t close = raw.find("]]>", cdata);
    const std::size_t end = close == std::string_view::npos ? raw.size() : close;
    text.append(raw.substr(cdata + 9, end - cdata - 9));
    i = close == std::string_view::npos ? raw.size() : close + 3;
  }
  return text;
}

void append_attribute(std::string& out, const Attribute& attribute) {
  out += ' ';
  out.append(attribute.name);
  out += '=';
  out += attribute.quote;
  out.append(attribute.raw);
  out += attribute.quote;
}

// The column of a cell's position ("C12"); none for a text that is no
// position. Plain positions, the most of them by far, are read here; any
// other (dollar signs) as parse_cell_address reads it.
std::optional<std::uint32_t> position_column(std::string_view position) {
  // The fast path takes up to 3 capital letters, then up to 7 digits with no leading zero, and
  // must consume the whole text: "C12" gives column 3. Forms such as "$C$12", "c12", "A0" or
  // "C012" fall through to parse_cell_address.
  std::uint32_t column = 0, row = 0;
  std::size_t i = 0;
  for (; i < position.size() && i < 3 && position[i] >= 'A' && position[i] <= 'Z'; ++i) {
    column = column * 26 + static_cast<std::uint32_t>(position[i] - 'A' + 1);
  }
  const std::size_t digits_start = i;
  for (; i < position.size() && i - digits_start < 7 && position[i] >= '0' && position[i] <= '9'; ++i) {
    row = row * 10 + static_cast<std::uint32_t>(position[i] - '0');
  }
  if (digits_start > 0 && i == position.size() && i > digits_start && position[digits_start] != '0' &&
      column <= kMaxColumns && row <= kMaxRows) {
    return column;
  }
  const auto address = parse_cell_address(position);
  return address ? std::optional<std::uint32_t>(address->column) : std::nullopt;
}

// The cells of a row, one after another: each one's element and column.
class RowCells {
 public:
  // Holds only a view, so row_text must outlive the object.
  explicit RowCells(std::string_view row_text) : text_(row_text) {}

  // The row's start tag; false when the text starts with no row element.
  bool start() {
    // The "<" must be the text's first character. For a self-closing row, next() returns false at
    // once and rest() stays npos.
    if (!read_start_tag(text_, 0, row_) || local_of_name(row_.name) != "row") return false;
    at_ = row_.end;
    done_ = row_.self_closing;
    return true;
  }
  const StartTag& row() const { return row_; }

  // The next child of the row: [begin, end) of it and of the text before it;
  // `cell` tells a cell, whose column is then `column` and whose start tag
  // `tag`. At the row's end tag, false, with `rest` at it.
  struct Child {
    std::size_t text_begin = 0, begin = 0, end = 0;
    bool cell = false;
    std::uint32_t column = 0;
    std::size_t content_begin = 0, content_end = 0;  // a cell's content, between its tags
  };
  bool next(Child& child) {
    if (done_) return false;
    for (;;) {
      // Every call hands back one child, with the text before it, so a caller that copies each
      // span in turn reproduces the row.
      const std::size_t open = text_.find('<', at_);
      if (open == std::string_view::npos) return fail();
      child.text_begin = at_;
      child.begin = open;
      if (const std::size_t past = past_other_markup(text_, open); past != std::string_view::npos) {
        child.cell = false;
        child.end = at_ = past;
        return true;
      }
      // Any end tag is taken as the row's own, since each child element is consumed whole, through
      // its own end tag, by end_tag.
      if (open + 1 < text_.size() && text_[open + 1] == '/') {
        rest_ = open;
        done_ = true;
        return false;
      }
      if (!read_start_tag(text_, open, tag_)) return fail();
      std::size_t end = tag_.end;
      std::size_t content_end = tag_.end;
      if (!tag_.self_closing) {
        const auto closing = end_tag(text_, tag_.end, tag_.name);
        if (!closing) return fail();
        content_end = closing->first;
        end = closing->second;
      }
      child.cell = local_of_name(tag_.name) == "c";
      child.end = at_ = end;
      child.content_begin = tag_.end;
      child.content_end = content_end;
      if (child.cell) {
        // A cell without an r attribute, or with one that reads as no position, takes the column
        // after the previous cell. The first cell of a row counts from 0, so it gets 1. Cells
        // written as "B3", then two without r, get columns 2, 3 and 4.
        const Attribute* r = tag_.find("r");
        const auto column = r ? position_column(r->raw) : std::nullopt;
        column_ = column ? *column : column_ + 1;
        child.column = column_;
      }
      return true;
    }
  }
  const StartTag& tag() const { return tag_; }
  // Where the row's end tag starts once next() said false; npos after a self-closing row.
  std::size_t rest() const { return rest_; }
  bool failed() const { return failed_; }

 private:
  // Sets done_ as well, so later calls return false at once; failed() tells this end apart from
  // reaching the row's end tag.
  bool fail() {
    failed_ = done_ = true;
    return false;
  }

  std::string_view text_;
  StartTag row_, tag_;
  // rest_ stays npos until the row's end tag is reached.
  std::size_t at_ = 0, rest_ = std::string_view::npos;
  // The previous cell's column, used to number the next cell when it has no readable r.
  std::uint32_t column_ = 0;
  bool done_ = false, failed_ = false;
};

// Reads the first character only: "1", "true", "yes" and "T" give true, while "0", "false" and the
// empty value give false.
bool attribute_true(std::string_view value) {
  return !value.empty() && (value[0] == '1' || value[0] == 't' || value[0] == 'T' || value[0] == 'y' || value[0] == 'Y');
}

// A cell's formula element written anew where it has a text: moved, its
// group's or array's attributes dropped (an array keeps its range, moved).
// False when it stays as written.
bool append_moved_formula(std::string& out, const StartTag& tag, std::string_view raw_text, std::uint32_t column,
                          const RowTextMove& move) {
  // Only shared, normal and array formulas, or ones without a type, are rewritten; any other kind
  // is copied as written by the caller.
  const Attribute* type_attribute = tag.find("t");
  const std::string kind = type_attribute ? unescape_xml_text(type_attribute->raw) : std::string();
  if (kind != "shared" && kind != "normal" && kind != "array" && !kind.empty()) return false;
  std::string text = element_text(raw_text);
  // A shared formula's follower cell has no text of its own. It takes its master's text through
  // move.shared_text, by its si, shifted by the distance from the master to this cell's source
  // position. A master at row 2 and a follower read from row 5 in the same column give a shift of
  // 3 rows and 0 columns.
  if (text.empty() && kind == "shared") {
    const Attribute* group = tag.find("si");
    const auto master = group && move.shared_text ? move.shared_text(unescape_xml_text(group->raw)) : std::nullopt;
    if (!master) return false;
    text = shift_formula_references(master->text, static_cast<std::int64_t>(move.from) - master->row,
                                    static_cast<std::int64_t>(column) - master->column);
  }
  if (text.empty()) return false;
  // An empty set of moves stands in when move.moves is null, so a single path serves both cases.
  static const ReferenceMoves kNone;
  const ReferenceMoves& moves = move.moves ? *move.moves : kNone;
  // When the row was sorted, its references shift by the rows it travelled, the way a copied
  // formula's do: a row moving from 7 to 4 shifts by -3.
  const std::int64_t copied_by = move.sorted ? static_cast<std::int64_t>(move.to) - move.from : 0;
  std::optional<std::string> array_range;
  if (kind == "array") {
    const Attribute* ref = tag.find("ref");
    const std::string range = ref ? unescape_xml_text(ref->raw) : std::string();
    // The array's range is shifted in the same way and then mapped through the sheet's moves. When
    // that gives no range, the formula is written with neither t nor ref.
    array_range = moves.range(copied_by == 0 ? range : shift_formula_references(range, copied_by, 0), move.sheet);
  }
  out += '<';
  out.append(tag.name);
  // t, si and ref are dropped from every rewritten formula; the cell now holds its own text, and
  // an array gets its t and ref written anew below.
  for (const Attribute& attribute : tag.attributes) {
    const std::string_view local = local_of_name(attribute.name);
    if (local != "t" && local != "si" && local != "ref") append_attribute(out, attribute);
  }
  if (array_range) out += " t=\"array\" ref=\"" + escape_xml_text(*array_range) + "\"";
  out += '>';
  const std::string copied = copied_by == 0 ? text : shift_formula_references(text, copied_by, 0);
  // The text is first shifted for the copy, then passed through the sheet's row and column
  // operations, then escaped.
  out += escape_xml_text(moves.formula(copied, move.sheet));
  out += "</";
  out.append(tag.name);
  out += '>';
  return true;
}

// A cell's content (between its tags) with its formula moved.
void append_cell_content(std::string& out, std::string_view content, std::uint32_t column, const RowTextMove& move) {
  // Content with no markup at all, such as an empty cell body, is copied as it is.
  if (content.find("<") == std::string_view::npos) {
    out.append(content);
    return;
  }
  StartTag tag;
  for (std::size_t i = 0; i < content.size();) {
    const std::size_t open = content.find('<', i);
    if (open == std::string_view::npos) {
      out.append(content.substr(i));
      return;
    }
    out.append(content.substr(i, open - i));
    std::size_t end = past_other_markup(content, open);
    // Each f element is offered to append_moved_formula. Every other element is copied whole
    // through its end tag, and an element with no end tag runs to the content's end.
    if (end == std::string_view::npos && read_start_tag(content, open, tag)) {
      end = tag.end;
      std::size_t text_end = tag.end;
      if (!tag.self_closing) {
        const auto closing = end_tag(content, tag.end, tag.name);
        text_end = closing ? closing->first : content.size();
        end = closing ? closing->second : content.size();
      }
      if (local_of_name(tag.name) == "f" &&
          append_moved_formula(out, tag, content.substr(tag.end, text_end - tag.end), column, move)) {
        i = end;
        continue;
      }
    } else if (end == std::string_view::npos) {
      // A tag read_start_tag cannot read is copied through its next ">", or to the end.
      const std::size_t close = content.find('>', open);
      end = close == std::string_view::npos ? content.size() : close + 1;
    }
    out.append(content.substr(open, end - open));
    i = end;
  }
}

}  // namespace

// Result starts with a space when non-empty, ready to follow a tag name. `<row r="3" spans="1:4"
// ht='12' hidden="1">` without hidden gives ` ht="12"`. Every value is written in double quotes,
// with any double quote inside it made &quot;.
std::string row_text_attributes(std::string_view row_text, bool with_hidden) {
  StartTag row;
  if (!read_start_tag(row_text, 0, row)) return "";
  std::string text;
  for (const Attribute& attribute : row.attributes) {
    const std::string_view name = attribute.name;
    // Names are compared as written, so a prefixed attribute is kept.
    if (name == "r" || name == "spans" || (!with_hidden && name == "hidden")) continue;
    text += ' ';
    text.append(name);
    text += "=\"";
    for (const char c : attribute.raw) {
      if (c == '"') text += "&quot;";
      else text += c;
    }
    text += '"';
  }
  return text;
}

bool row_text_hidden(std::string_view row_text) {
  StartTag row;
  if (!read_start_tag(row_text, 0, row)) return false;
  for (const Attribute& attribute : row.attributes) {
    // The first attribute named exactly "hidden" decides the result.
    if (attribute.name == "hidden") return attribute_true(attribute.raw);
  }
  return false;
}

// Returns the whole cell element, from its start tag through its end tag, as a view into row_text.
std::optional<std::string_view> row_text_cell(std::string_view row_text, std::uint32_t column) {
  RowCells cells(row_text);
  if (!cells.start()) return std::nullopt;
  RowCells::Child child;
  while (cells.next(child)) {
    if (child.cell && child.column == column) return row_text.substr(child.begin, child.end - child.begin);
    // Cells stand in column order within a row, so the scan stops at the first cell past the
    // column asked for.
    if (child.cell && child.column > column) break;
  }
  return std::nullopt;
}

// Serves only the simplest shape, where the start tag is followed immediately by "<v>text</v>" and
// the cell's end tag. `<c r="A1" t="s"><v>4</v></c>` gives type "s" and value "4"; spaces, a
// formula or an inline string give none.
std::optional<PlainCellValue> row_text_plain_value(std::string_view cell_text) {
  StartTag cell;
  if (!read_start_tag(cell_text, 0, cell) || cell.self_closing) return std::nullopt;
  PlainCellValue plain;
  // A cell without a t attribute counts as a number.
  plain.type = "n";
  for (const Attribute& attribute : cell.attributes) {
    if (attribute.name == "t") {
      if (attribute.raw.find('&') != std::string_view::npos) return std::nullopt;
      plain.type = attribute.raw;
    }
  }
  // <v>text</v> and the cell's end tag, nothing else.
  const std::string_view content = cell_text.substr(cell.end);
  // The cell's prefix, "x:" for "x:c" and empty for "c"; its value element must carry the same
  // one.
  const std::string_view prefix = cell.name.substr(0, cell.name.size() - local_of_name(cell.name).size());
  if (content.size() < 2 || content[0] != '<' || content.compare(1, prefix.size(), prefix) != 0 ||
      content.compare(1 + prefix.size(), 2, "v>") != 0) {
    return std::nullopt;
  }
  // Skips "<", the prefix and "v>".
  const std::size_t text_start = prefix.size() + 3;
  const std::size_t text_end = content.find('<', text_start);
  if (text_end == std::string_view::npos) return std::nullopt;
  plain.value = content.substr(text_start, text_end - text_start);
  // References and line ends are read as a parser reads them, elsewhere.
  if (plain.value.find_first_of("&\r") != std::string_view::npos) return std::nullopt;
  const std::string rest = "</" + std::string(prefix) + "v></" + std::string(cell.name) + ">";
  if (content.substr(text_end) != rest) return std::nullopt;
  return plain;
}

// Writes the row at move.to, its spans dropped. After a sort, move.sorted's text takes the place
// of the row's own attributes.
bool append_moved_row(std::string& out, std::string_view row_text, const RowTextMove& move) {
  RowCells cells(row_text);
  if (!cells.start()) return false;
  // On failure, out is cut back to this size, so the caller gets it as it was on entry.
  const std::size_t mark = out.size();
  const StartTag& row = cells.row();
  out += '<';
  out.append(row.name);
  out += " r=\"";
  out += std::to_string(move.to);
  out += '"';
  if (move.sorted) {
    out += *move.sorted;
  } else {
    for (const Attribute& attribute : row.attributes) {
      if (attribute.name != "r" && attribute.name != "spans") append_attribute(out, attribute);
    }
  }
  if (row.self_closing) {
    out += "/>";
    // Whatever follows the self-closing tag in row_text is kept.
    out.append(row_text.substr(row.end));
    return true;
  }
  out += '>';
  const SheetMoves* own = move.moves ? move.moves->of(move.sheet) : nullptr;
  const bool columns_move = own != nullptr && own->columns.moves();
  RowCells::Child child;
  while (cells.next(child)) {
    out.append(row_text.substr(child.text_begin, child.begin - child.text_begin));
    if (!child.cell) {
      out.append(row_text.substr(child.begin, child.end - child.begin));
      continue;
    }
    // The cell's source column is mapped through the sheet's column operations, when there are
    // any.
    const auto column = columns_move ? own->columns.position(child.column) : std::optional<std::uint32_t>(child.column);
    if (!column) continue;  // a deleted column's cell goes
    const StartTag& tag = cells.tag();
    out += '<';
    out.append(tag.name);
    out += " r=\"";
    // Every kept cell gets its position anew, at the row's new number and its column after the
    // moves.
    out += cell_address_text({move.to, *column});
    out += '"';
    for (const Attribute& attribute : tag.attributes) {
      if (attribute.name != "r") append_attribute(out, attribute);
    }
    if (tag.self_closing) {
      out += "/>";
      continue;
    }
    out += '>';
    // Formulas are shifted from the source column, the coordinate system the shared master's
    // position uses.
    append_cell_content(out, row_text.substr(child.content_begin, child.content_end - child.content_begin), child.column,
                        move);
    out.append(row_text.substr(child.content_end, child.end - child.content_end));
  }
  if (cells.failed() || cells.rest() == std::string_view::npos) {
    out.resize(mark);
    return false;
  }
  // Copies the end tag and whatever follows it.
  out.append(row_text.substr(cells.rest()));
  return true;
}

}  // namespace qv::xlsx
