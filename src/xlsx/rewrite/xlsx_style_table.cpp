/*
 * Turns a page's CellStyle JSON into a StyleChange and applies it to a styles part without editing
 * any format in place. StyleTable parses its part lazily through ensure_parsed. That step indexes
 * the fonts, fills and cellXfs lists, creating any that are missing in schema order, into vectors
 * whose positions are the ids that cells refer to. apply checks whether a change alters a format,
 * then appends a clone of the format. font_for and fill_for append the new fonts and fills the
 * clone needs, and each append updates its list's count attribute. Three maps cache clones, fonts
 * and fills, so that an equal request returns the same id.
 */
#include "xlsx/rewrite/xlsx_style_table.h"

#include <cstdio>
#include <string_view>

#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

namespace {

// A missing or non-string key means no colour; "transparent" is skipped only for the background.
std::optional<std::uint32_t> color_value(const nlohmann::json& style, const char* key) {
  const auto it = style.find(key);
  if (it == style.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (std::string_view(key) == "backgroundColor" && text == "transparent") return std::nullopt;
  return rgb_from_color_text(text);
}

bool text_equals(const nlohmann::json& style, const char* key, std::string_view expected) {
  const auto it = style.find(key);
  return it != style.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

// "FF" and the colour as upper-case hexadecimal: the form worksheets store.
std::string argb_text(std::uint32_t rgb) {
  char text[9];
  // The mask keeps the low 24 bits, so 0x1A2B3C gives "FF1A2B3C" and the buffer holds those 8
  // characters and the terminator.
  std::snprintf(text, sizeof text, "FF%06X", rgb & 0xFFFFFF);
  return text;
}

// Compares without regard to case: a stored "ff1a2b3c" matches 0x1A2B3C. A stored text of any
// other length, such as six digits, never matches.
bool same_argb(std::string_view stored, std::uint32_t rgb) {
  const std::string wanted = argb_text(rgb);
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    char c = stored[i];
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (c != wanted[i]) return false;
  }
  return true;
}

// <b/>, <b val="1"/> and <b val="true"/> are on; <b val="0"/> and no element are off.
bool flag_on(const pugi::xml_node& font, std::string_view name) {
  const pugi::xml_node flag = child_named(font, name);
  if (!flag) return false;
  const std::string_view value = flag.attribute("val").value();
  // Any val other than "0" or "false" counts as on.
  return value != "0" && value != "false";
}

std::string_view align_text(HorizontalAlign align) {
  switch (align) {
    case HorizontalAlign::Left: return "left";
    case HorizontalAlign::Center: return "center";
    case HorizontalAlign::Right: return "right";
    case HorizontalAlign::Unset: break;
  }
  // Unset has no text; alters and apply only ask for a set alignment.
  return "";
}



std::vector<pugi::xml_node> elements_named(const pugi::xml_node& parent, std::string_view name) {
  std::vector<pugi::xml_node> nodes;
  for (const pugi::xml_node child : parent.children()) {
    // Matches the local name, so prefixed and unprefixed elements are treated alike; text and
    // comment nodes are skipped.
    if (child.type() == pugi::node_element && local_name(child) == name) nodes.push_back(child);
  }
  return nodes;
}

std::uint32_t index_attribute(const pugi::xml_node& node, const char* name) {
  // A missing or unreadable index reads as 0.
  return node.attribute(name).as_uint(0);
}

}  // namespace

StyleChange style_change_from_cell_style(const nlohmann::json& style) {
  StyleChange change;
  change.fill_rgb = color_value(style, "backgroundColor");
  change.font_rgb = color_value(style, "color");
  change.bold = text_equals(style, "fontWeight", "bold");
  change.italic = text_equals(style, "fontStyle", "italic");
  if (const auto it = style.find("textAlign"); it != style.end() && it->is_string()) {
    change.align = align_from_text(it->get_ref<const std::string&>());
  }
  return change;
}

StyleChange style_change_between(const nlohmann::json& shown, const nlohmann::json& page) {
  const StyleChange all = style_change_from_cell_style(page);
  auto differs = [&](const char* key) {
    const auto a = shown.find(key);
    const auto b = page.find(key);
    // A key present on one side only counts as changed, and one absent on both sides does not. If
    // the page drops fontWeight, bold becomes false and bold is turned off. If it drops color,
    // font_rgb stays none and nothing changes.
    if (a == shown.end() || b == page.end()) return (a == shown.end()) != (b == page.end());
    return *a != *b;
  };
  StyleChange change;
  if (differs("backgroundColor")) change.fill_rgb = all.fill_rgb;
  if (differs("color")) change.font_rgb = all.font_rgb;
  if (differs("fontWeight")) change.bold = all.bold;
  if (differs("fontStyle")) change.italic = all.italic;
  if (differs("textAlign")) change.align = all.align;
  return change;
}

Result<StyleTable> StyleTable::parse(std::string_view part_text) {
  // Reuses the lazy path with a reader of the given text, parses at once, then drops the reader.
  // On a false result failure_ is always set, because the reader was present.
  StyleTable table = of_part([&] { return Result<std::string>(std::string(part_text)); });
  if (!table.ensure_parsed()) return Result<StyleTable>::failure(*table.failure_);
  table.read_part_ = nullptr;
  return table;
}

StyleTable StyleTable::of_part(std::function<Result<std::string>()> read_part, std::string part_name) {
  StyleTable table;
  table.read_part_ = std::move(read_part);
  table.part_name_ = std::move(part_name);
  return table;
}

bool StyleTable::ensure_parsed() {
  // A parsed document or a remembered failure ends the call, so the part is read at most once.
  if (document_) return true;
  if (failure_ || !read_part_) return false;
  auto text = read_part_();
  auto document = text ? parse_xml_part(text.value(), part_name_, "the cell formats") : Result<XmlDocument>::failure(text.message());
  if (!document) {
    failure_ = document.message();
    return false;
  }
  document_ = std::shared_ptr<pugi::xml_document>(document.take());
  // New elements take this prefix, so they share the root element's namespace form.
  prefix_ = prefix_of(document_->document_element());
  index_lists();
  return true;
}

StyleTable StyleTable::empty() {
  // The styles part of a new workbook: Calibri 11, the two fills every
  // workbook has, no border, one cell format and the Normal style.
  static constexpr std::string_view kNewStyles =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
      "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  auto table = parse(kNewStyles);
  // The constant text parses, so take() here has a value.
  return table.take();
}

// Returns the existing list, or inserts a new one before the first child whose name is one of
// before_names, so the part keeps schema order. When no such child exists, the new list is
// appended.
pugi::xml_node StyleTable::list(const char* name, const char* before_names[]) {
  pugi::xml_node root = document_->document_element();
  if (pugi::xml_node found = child_named(root, name)) return found;
  const std::string full = prefix_ + name;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    for (const char** before = before_names; *before != nullptr; ++before) {
      if (child.type() == pugi::node_element && local_name(child) == *before) {
        return root.insert_child_before(full.c_str(), child);
      }
    }
  }
  return root.append_child(full.c_str());
}

void StyleTable::index_lists() {
  // Null-terminated names of the lists that follow each list in the styles part.
  static const char* after_fonts[] = {"fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                      "tableStyles", "colors", "extLst", nullptr};
  static const char* after_fills[] = {"borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                      "tableStyles", "colors", "extLst", nullptr};
  static const char* after_formats[] = {"cellStyles", "dxfs", "tableStyles", "colors", "extLst", nullptr};
  fonts_ = list("fonts", after_fonts);
  fills_ = list("fills", after_fills);
  formats_ = list("cellXfs", after_formats);
  font_nodes_ = elements_named(fonts_, "font");
  fill_nodes_ = elements_named(fills_, "fill");
  format_nodes_ = elements_named(formats_, "xf");
}

pugi::xml_node StyleTable::font_of(pugi::xml_node format) const {
  const std::uint32_t id = index_attribute(format, "fontId");
  // A null format, or a fontId past the list's end, gives a null font.
  return format && id < font_nodes_.size() ? font_nodes_[id] : pugi::xml_node();
}

bool StyleTable::alters(pugi::xml_node format, const StyleChange& change) const {
  if (change.changes_nothing()) return false;
  if (!format) return true;
  const pugi::xml_node font = font_of(format);
  if (change.changes_font() && !font) return true;
  // Only a requested flag that differs from the font counts: asking for bold on a font with <b/>
  // alters nothing.
  if ((change.bold && flag_on(font, "b") != *change.bold) || (change.italic && flag_on(font, "i") != *change.italic)) {
    return true;
  }
  if (change.font_rgb && !same_argb(child_named(font, "color").attribute("rgb").value(), *change.font_rgb)) {
    return true;
  }
  if (change.fill_rgb) {
    const std::uint32_t fill_id = index_attribute(format, "fillId");
    if (fill_id >= fill_nodes_.size()) return true;
    const pugi::xml_node pattern = child_named(fill_nodes_[fill_id], "patternFill");
    // A fill matches only when it is solid and its fgColor rgb equals the colour; a themed or
    // patterned fill is always replaced.
    if (std::string_view(pattern.attribute("patternType").value()) != "solid" ||
        !same_argb(child_named(pattern, "fgColor").attribute("rgb").value(), *change.fill_rgb)) {
      return true;
    }
  }
  if (change.align != HorizontalAlign::Unset &&
      std::string_view(child_named(format, "alignment").attribute("horizontal").value()) != align_text(change.align)) {
    return true;
  }
  return false;
}

std::uint32_t StyleTable::font_for(pugi::xml_node format, const StyleChange& change) {
  const pugi::xml_node base = font_of(format);
  // -1 marks "no base font", so a built default font is not cached under font id 0.
  const std::int64_t base_id = base ? static_cast<std::int64_t>(index_attribute(format, "fontId")) : -1;
  // Formats that share a font and ask for the same font change get the same new font.
  const auto key = std::make_tuple(base_id, change.bold, change.italic, change.font_rgb);
  if (const auto found = fonts_made_.find(key); found != fonts_made_.end()) return found->second;

  pugi::xml_node font;
  if (base) {
    font = fonts_.append_copy(base);
  } else {
    // The default font of a new workbook: Calibri 11 of the theme's minor fonts.
    font = fonts_.append_child((prefix_ + "font").c_str());
    font.append_child((prefix_ + "sz").c_str()).append_attribute("val").set_value("11");
    font.append_child((prefix_ + "name").c_str()).append_attribute("val").set_value("Calibri");
    font.append_child((prefix_ + "family").c_str()).append_attribute("val").set_value("2");
    font.append_child((prefix_ + "scheme").c_str()).append_attribute("val").set_value("minor");
  }
  // b and i lead the font's elements, in that order.
  const bool bold = change.bold.value_or(flag_on(font, "b"));
  const bool italic = change.italic.value_or(flag_on(font, "i"));
  remove_children_named(font, "b");
  remove_children_named(font, "i");
  if (italic) font.prepend_child((prefix_ + "i").c_str());
  // Prepended after i, so b ends up first.
  if (bold) font.prepend_child((prefix_ + "b").c_str());
  if (change.font_rgb) {
    remove_children_named(font, "color");
    const std::string name = prefix_ + "color";
    pugi::xml_node color;
    // The colour goes after sz, else before name, else at the end, following the font's element
    // order.
    if (const pugi::xml_node size = child_named(font, "sz")) {
      color = font.insert_child_after(name.c_str(), size);
    } else if (const pugi::xml_node font_name = child_named(font, "name")) {
      color = font.insert_child_before(name.c_str(), font_name);
    } else {
      color = font.append_child(name.c_str());
    }
    color.append_attribute("rgb").set_value(argb_text(*change.font_rgb).c_str());
  }
  const auto id = static_cast<std::uint32_t>(font_nodes_.size());
  font_nodes_.push_back(font);
  // The new font's id is its position, and the count follows the list.
  set_attribute(fonts_, "count", std::to_string(font_nodes_.size()));
  fonts_made_.emplace(key, id);
  return id;
}

std::uint32_t StyleTable::fill_for(std::uint32_t rgb) {
  // Fills are cached by colour alone; each new fill is solid with that fgColor and bgColor indexed
  // 64.
  if (const auto found = fills_made_.find(rgb); found != fills_made_.end()) return found->second;
  pugi::xml_node fill = fills_.append_child((prefix_ + "fill").c_str());
  pugi::xml_node pattern = fill.append_child((prefix_ + "patternFill").c_str());
  pattern.append_attribute("patternType").set_value("solid");
  pattern.append_child((prefix_ + "fgColor").c_str()).append_attribute("rgb").set_value(argb_text(rgb).c_str());
  pattern.append_child((prefix_ + "bgColor").c_str()).append_attribute("indexed").set_value("64");
  const auto id = static_cast<std::uint32_t>(fill_nodes_.size());
  fill_nodes_.push_back(fill);
  set_attribute(fills_, "count", std::to_string(fill_nodes_.size()));
  fills_made_.emplace(rgb, id);
  return id;
}

std::uint32_t StyleTable::apply(std::uint32_t format_index, const StyleChange& change) {
  if (change.changes_nothing() || !ensure_parsed()) return format_index;
  // An index past the list is treated as no format: the clone becomes a new xf with every id 0.
  const pugi::xml_node format = format_index < format_nodes_.size() ? format_nodes_[format_index] : pugi::xml_node();
  if (!alters(format, change)) return format_index;
  const auto key = std::make_pair(format_index, change);
  // StyleChange is ordered by its defaulted <=>, so a format index and its change can key the
  // cache.
  if (const auto found = clones_.find(key); found != clones_.end()) return found->second;

  pugi::xml_node clone;
  if (format) {
    clone = formats_.append_copy(format);
  } else {
    clone = formats_.append_child((prefix_ + "xf").c_str());
    for (const char* name : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) {
      clone.append_attribute(name).set_value("0");
    }
  }
  // A clone whose fontId names no font also gets one, even for a change without font parts.
  if (change.changes_font() || !font_of(clone)) {
    set_attribute(clone, "fontId", std::to_string(font_for(format, change)));
    set_attribute(clone, "applyFont", "1");
  }
  if (change.fill_rgb) {
    set_attribute(clone, "fillId", std::to_string(fill_for(*change.fill_rgb)));
    set_attribute(clone, "applyFill", "1");
  }
  if (change.align != HorizontalAlign::Unset) {
    pugi::xml_node alignment = child_named(clone, "alignment");
    // A new alignment element becomes the xf's first child.
    if (!alignment) alignment = clone.prepend_child((prefix_ + "alignment").c_str());
    set_attribute(alignment, "horizontal", align_text(change.align));
    set_attribute(clone, "applyAlignment", "1");
  }
  const auto id = static_cast<std::uint32_t>(format_nodes_.size());
  format_nodes_.push_back(clone);
  set_attribute(formats_, "count", std::to_string(format_nodes_.size()));
  clones_.emplace(key, id);
  // Set only when a clone is added, so a change that alters nothing leaves the table unchanged.
  changed_ = true;
  return id;
}

// A table that never parsed its part serializes to an empty string.
std::string StyleTable::serialize() const { return document_ ? serialize_xml_part(*document_) : std::string(); }

}  // namespace qv::xlsx
