/*
 * Builds a StylesTable from the styles part in one streamed parse. start() tracks the element path
 * and, by parent and grandparent names, collects number formats, fonts, pattern fills, border
 * flags and cellXfs entries into plain lists; end() pops the path. build() runs after the parse
 * and turns each xf into a date flag and a CellStyle by indexing into those lists, so the order of
 * sections in the part does not matter. Fonts, fills, borders and xfs stop growing at
 * kMaxStyleEntries.
 */
#include "reading/xlsx/styles_table.h"

#include <cmath>
#include <unordered_map>

#include "reading/decimal_number.h"
#include "core/utf8.h"
#include "reading/xlsx/indexed_palette.h"
#include "reading/xlsx/number_formats.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {
namespace {

constexpr std::uint64_t kStylesPartLimit = 64ull << 20;
// More entries than a spreadsheet program keeps are not read, so a crafted
// styles part cannot make the tables large (formats past the limit read as
// unstyled).
constexpr std::size_t kMaxStyleEntries = 65536;

struct Font {
  bool bold = false, italic = false, strike = false, underline = false;
  std::optional<double> size;
  std::optional<std::string> name;
  StoredColor color;
};

struct Fill {
  bool has_pattern = false;
  std::optional<StoredColor> foreground, background;
};

struct Xf {
  std::uint32_t format_id = 0;
  std::optional<std::uint32_t> font, fill, border;
  std::string horizontal;
};

// Missing, non-decimal, negative or over-0xFFFFFFFF text gives nullopt, which callers treat as
// absent.
std::optional<std::uint32_t> parse_index(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto value = parse_decimal_integer(*text);
  if (!value || *value < 0 || *value > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Eight hex digits are ARGB; six are RGB with alpha forced to FF. Both "FF00FF00" and "00FF00"
// give 0xFF00FF00. Other lengths or a non-hex digit give nullopt.
std::optional<std::uint32_t> parse_argb(std::string_view text) {
  if (text.size() != 8 && text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  if (text.size() == 6) value |= 0xFF000000u;
  return value;
}

StoredColor parse_color(const XmlAttributes& attributes) {
  StoredColor color;
  color.indexed = parse_index(attributes.get("indexed"));
  if (auto rgb = attributes.get("rgb")) color.argb = parse_argb(*rgb);
  return color;
}

// A flag element such as <b/> is on unless its val says otherwise.
bool flag_on(const XmlAttributes& attributes) {
  auto value = attributes.get("val");
  return !value || (*value != "0" && *value != "false");
}

}  // namespace

// An index of 64 or more falls through to argb, whose alpha is dropped: 0x80FF0000 gives 0xFF0000.
// build_style treats 0, black included, as no colour.
std::uint32_t resolve_color(const StoredColor& color) {
  if (color.indexed && *color.indexed < 64) return kIndexedPalette[*color.indexed];
  if (color.argb) return *color.argb & 0xFFFFFFu;
  return 0;
}

std::string color_to_hex(std::uint32_t rgb) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "#";
  // Shifts 20 down to 0 emit six digits, high first: 0x1A2B3C gives "#1A2B3C".
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 0xF];
  return text;
}

class StylesHandler : public XmlHandler {
 public:
  std::unordered_map<std::uint32_t, std::string> formats;
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<bool> borders;  // any of left, right, top, bottom drawn
  std::vector<Xf> xfs;

  void start(std::string_view name, const XmlAttributes& attributes) override {
    // Views into path_, taken before this element is pushed. A repeated numFmtId keeps the last
    // formatCode.
    const std::string_view parent = path_.empty() ? std::string_view() : path_.back();
    const std::string_view grandparent = path_.size() < 2 ? std::string_view() : path_[path_.size() - 2];
    if (name == "numFmt" && parent == "numFmts") {
      if (auto id = parse_index(attributes.get("numFmtId"))) {
        formats[*id] = std::string(attributes.get("formatCode").value_or(""));
      }
    } else if (name == "font" && parent == "fonts") {
      // font_open_ decides whether the font's children apply to fonts.back(); without it, children
      // of a dropped font would change the last kept one.
      font_open_ = fonts.size() < kMaxStyleEntries;
      if (font_open_) fonts.emplace_back();
    } else if (grandparent == "fonts" && parent == "font" && font_open_) {
      Font& font = fonts.back();
      if (name == "b") font.bold = flag_on(attributes);
      else if (name == "i") font.italic = flag_on(attributes);
      else if (name == "strike") font.strike = flag_on(attributes);
      else if (name == "u") font.underline = attributes.get("val").value_or("single") != "none";
      else if (name == "sz") {
        if (auto value = attributes.get("val")) font.size = parse_decimal_float(*value);
      } else if (name == "name") {
        if (auto value = attributes.get("val")) font.name = std::string(*value);
      } else if (name == "color") {
        font.color = parse_color(attributes);
      }
    } else if (name == "fill" && parent == "fills") {
      fill_open_ = fills.size() < kMaxStyleEntries;
      if (fill_open_) fills.emplace_back();
    } else if (name == "patternFill" && parent == "fill" && grandparent == "fills" && fill_open_) {
      // Only a patternFill child marks the fill. Its colours are read only after that, so a fill
      // without one gives no background.
      fills.back().has_pattern = true;
    } else if (parent == "patternFill" && grandparent == "fill" && fill_open_ && fills.back().has_pattern) {
      if (name == "fgColor") fills.back().foreground = parse_color(attributes);
      else if (name == "bgColor") fills.back().background = parse_color(attributes);
    } else if (name == "border" && parent == "borders") {
      border_open_ = borders.size() < kMaxStyleEntries;
      if (border_open_) borders.push_back(false);
    } else if (parent == "border" && grandparent == "borders" && border_open_) {
      // One flag per border: set when any side, start and end included, has a non-empty style
      // other than "none".
      if (name == "left" || name == "right" || name == "top" || name == "bottom" || name == "start" ||
          name == "end") {
        auto style = attributes.get("style");
        if (style && !style->empty() && *style != "none") borders.back() = true;
      }
    } else if (name == "xf" && parent == "cellXfs") {
      xf_open_ = xfs.size() < kMaxStyleEntries;
      // A dropped xf still goes onto path_ so end() pops in step. xf_open_ false keeps its
      // alignment off the previous xf.
      if (!xf_open_) {
        path_.emplace_back(name);
        return;
      }
      Xf xf;
      xf.format_id = parse_index(attributes.get("numFmtId")).value_or(0);
      xf.font = parse_index(attributes.get("fontId"));
      xf.fill = parse_index(attributes.get("fillId"));
      xf.border = parse_index(attributes.get("borderId"));
      xfs.push_back(std::move(xf));
    } else if (name == "alignment" && parent == "xf" && grandparent == "cellXfs" && xf_open_) {
      xfs.back().horizontal = std::string(attributes.get("horizontal").value_or(""));
    }
    path_.emplace_back(name);
  }
  void end(std::string_view) override {
    if (!path_.empty()) path_.pop_back();
  }
  void text(std::string_view) override {}

  StylesTable build() {
    StylesTable table;
    table.date_.reserve(xfs.size());
    table.styles_.reserve(xfs.size());
    for (const Xf& xf : xfs) {
      // A numFmts entry with the same id overrides the built-in list, e.g. id 14 redefined as
      // "0.00" is not a date. Both tables are indexed by xf position, so s="3" reads the fourth
      // xf.
      bool date = is_builtin_date_format(xf.format_id);
      if (auto it = formats.find(xf.format_id); it != formats.end()) date = is_date_format_code(it->second);
      table.date_.push_back(date);
      table.styles_.push_back(build_style(xf));
    }
    return table;
  }

 private:
  CellStyle build_style(const Xf& xf) const {
    CellStyle style;
    // An out-of-range index leaves that part of the style at its default. The font size is kept
    // only if positive and finite.
    if (xf.font && *xf.font < fonts.size()) {
      const Font& font = fonts[*xf.font];
      style.bold = font.bold;
      style.italic = font.italic;
      if (font.size && *font.size > 0 && std::isfinite(*font.size)) style.font_size = *font.size;
      if (font.name && !font.name->empty()) style.font_family = *font.name;
      style.underline = font.underline;
      style.strikethrough = font.strike;
      if (const std::uint32_t rgb = resolve_color(font.color); rgb != 0) style.color = color_to_hex(rgb);
    }
    if (xf.fill && *xf.fill < fills.size() && fills[*xf.fill].has_pattern) {
      const Fill& fill = fills[*xf.fill];
      // The foreground is tried before the background. The first colour that is neither 0 nor
      // white is taken: a fg of FFFFFF with a bg of FFFF00 gives "#FFFF00".
      for (const auto* candidate : {&fill.foreground, &fill.background}) {
        if (!*candidate) continue;
        const std::uint32_t rgb = resolve_color(**candidate);
        if (rgb != 0 && rgb != 0xFFFFFF) {
          style.background_color = color_to_hex(rgb);
          break;
        }
      }
    }
    // Only center and right are kept; other values leave text_align unset.
    if (xf.horizontal == "center") style.text_align = "center";
    else if (xf.horizontal == "right") style.text_align = "right";
    if (xf.border && *xf.border < borders.size()) style.border = borders[*xf.border];
    return style;
  }

  std::vector<std::string> path_;
  // Whether the entry being read was kept (false past kMaxStyleEntries).
  bool font_open_ = false, fill_open_ = false, border_open_ = false, xf_open_ = false;
};

Result<StylesTable> StylesTable::read(const ZipPackage& package, const std::string& part) {
  StylesHandler handler;
  if (Status status = parse_xml_part(package, part, kStylesPartLimit, handler); !status) return status;
  return handler.build();
}

Result<StylesTable> StylesTable::parse(std::string_view xml) {
  StylesHandler handler;
  if (Status status = parse_xml_text("styles", xml, handler); !status) return status;
  return handler.build();
}

}  // namespace qv
