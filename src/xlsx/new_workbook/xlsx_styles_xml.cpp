/*
 * Builds the styles part from the writer's list of cell formats. Each CellFormatKey becomes one
 * cellXfs entry at its own index, while fonts and fills are deduplicated through maps so that
 * equal ones share an entry. Fonts are numbered in first-use order, so with formats[0] being the
 * plain key, font 0 is the default font. Fill ids start at 2 after the two fixed fills, and border
 * 0 is none while border 1 is thin.
 */
#include "xlsx/new_workbook/xlsx_styles_xml.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "formats/markup_text.h"
#include "xlsx/xlsx_number_text.h"

namespace qv::xlsx {

namespace {

constexpr double kDefaultFontSize = 11;
constexpr const char* kDefaultFontName = "Calibri";

// Every font attribute the part writes, compared as a whole: two formats share a font only when
// all fields match.
struct Font {
  bool bold, italic, strikethrough, underline;
  double size;
  std::optional<std::uint32_t> rgb;
  std::string name;
  auto operator<=>(const Font&) const = default;
};

// Fills in the default size and name for keys that leave them unset, so an unset font and an
// explicit 11 pt Calibri count as the same font.
Font font_of(const CellFormatKey& key) {
  return Font{key.bold, key.italic, key.strikethrough, key.underline, key.font_size.value_or(kDefaultFontSize),
              key.font_rgb, key.font_name.value_or(kDefaultFontName)};
}

// Opaque ARGB text: bits above the low 24 are dropped and FF is put in front, so 0x00FF00 gives
// "FF00FF00". Nine chars hold the eight digits and the terminator.
std::string argb(std::uint32_t rgb) {
  char text[9];
  std::snprintf(text, sizeof text, "FF%06X", rgb & 0xFFFFFFu);
  return text;
}

// <font>: the flags, then size, colour and name, as spreadsheet programs write them.
void append_font(std::string& xml, const Font& font) {
  xml += "<font>";
  if (font.bold) xml += "<b/>";
  if (font.italic) xml += "<i/>";
  if (font.strikethrough) xml += "<strike/>";
  if (font.underline) xml += "<u/>";
  xml += "<sz val=\"";
  append_number_xml_text(xml, font.size);
  xml += "\"/>";
  if (font.rgb) xml += "<color rgb=\"" + argb(*font.rgb) + "\"/>";
  xml += "<name val=\"";
  append_xml_attribute(xml, font.name);
  xml += "\"/><family val=\"2\"/></font>";
}

// Fills 0 and 1 are fixed by the file format (none, gray125); solid fills follow.
void append_solid_fill(std::string& xml, std::uint32_t rgb) {
  xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb(rgb) +
         "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
}

constexpr std::string_view kNoBorder = "<border><left/><right/><top/><bottom/><diagonal/></border>";
constexpr std::string_view kThinBorder =
    "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color auto=\"1\"/></right>"
    "<top style=\"thin\"><color auto=\"1\"/></top><bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/>"
    "</border>";

// Null for Unset, which leaves the xf without an alignment element.
const char* align_name(HorizontalAlign align) {
  switch (align) {
    case HorizontalAlign::Left: return "left";
    case HorizontalAlign::Center: return "center";
    case HorizontalAlign::Right: return "right";
    case HorizontalAlign::Unset: break;
  }
  return nullptr;
}

}  // namespace

std::string styles_xml(const std::vector<CellFormatKey>& formats) {
  std::map<Font, std::size_t> font_ids;
  std::vector<const Font*> fonts;
  std::map<std::uint32_t, std::size_t> fill_ids;
  std::vector<std::uint32_t> fills;
  struct Xf {
    std::size_t font, fill, border;
    HorizontalAlign align;
  };
  std::vector<Xf> xfs;
  for (const CellFormatKey& key : formats) {
    // The map key lives as long as font_ids, and std::map nodes do not move, so the pointer stays
    // valid while the fonts are written.
    const auto [font, font_added] = font_ids.emplace(font_of(key), fonts.size());
    if (font_added) fonts.push_back(&font->first);
    std::size_t fill = 0;
    if (key.background_rgb) {
      // Fill ids start at 2: backgrounds A, B, A give ids 2, 3, 2 and a fills count of 4.
      const auto [found, fill_added] = fill_ids.emplace(*key.background_rgb, fills.size() + 2);
      if (fill_added) fills.push_back(*key.background_rgb);
      fill = found->second;
    }
    // Border 1 is kThinBorder and 0 is kNoBorder, in the order they are written below.
    xfs.push_back(Xf{font->second, fill, key.thin_border ? 1u : 0u, key.align});
  }

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  xml += "<fonts count=\"" + std::to_string(fonts.size()) + "\">";
  for (const Font* font : fonts) append_font(xml, *font);
  xml += "</fonts><fills count=\"" + std::to_string(fills.size() + 2) + "\">";
  xml += "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
  for (const std::uint32_t rgb : fills) append_solid_fill(xml, rgb);
  xml += "</fills><borders count=\"2\">";
  xml += kNoBorder;
  xml += kThinBorder;
  xml += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  xml += "<cellXfs count=\"" + std::to_string(xfs.size()) + "\">";
  for (std::size_t i = 0; i < xfs.size(); ++i) {
    const Xf& xf = xfs[i];
    xml += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(xf.font) + "\" fillId=\"" + std::to_string(xf.fill) +
           "\" borderId=\"" + std::to_string(xf.border) + "\" xfId=\"0\"";
    // The apply flags are written only for ids other than the default 0.
    if (xf.font != 0) xml += " applyFont=\"1\"";
    if (xf.fill != 0) xml += " applyFill=\"1\"";
    if (xf.border != 0) xml += " applyBorder=\"1\"";
    if (const char* align = align_name(xf.align)) {
      xml += " applyAlignment=\"1\"><alignment horizontal=\"";
      xml += align;
      xml += "\"/></xf>";
    } else {
      xml += "/>";
    }
  }
  xml += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\""
         " defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>\n";
  return xml;
}

}  // namespace qv::xlsx
