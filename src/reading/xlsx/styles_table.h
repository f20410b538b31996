// What the reader takes from a workbook's styles part: for every cell format
// (an index into cellXfs) whether it shows a date, and its CellStyle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "reading/cell_style.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

// A colour as stored: an indexed palette number and/or an ARGB value.
struct StoredColor {
  std::optional<std::uint32_t> indexed;
  std::optional<std::uint32_t> argb;
};

// The colour's RGB: the standard palette entry for indexes 0 to 63, else the
// stored ARGB value without its alpha, else 0. Theme colours and tints are not applied.
std::uint32_t resolve_color(const StoredColor& color);
// "#RRGGBB", upper-case.
std::string color_to_hex(std::uint32_t rgb);

class StylesTable {
 public:
  StylesTable() = default;
  // Reads the styles part; a part that cannot be read gives a failure (the
  // caller then goes on without dates and styles).
  static Result<StylesTable> read(const ZipPackage& package, const std::string& part);
  static Result<StylesTable> parse(std::string_view xml);

  bool is_date(std::uint32_t xf) const { return xf < date_.size() && date_[xf]; }
  // The style of cell format `xf`; the empty style when there is no such format.
  const CellStyle& style(std::uint32_t xf) const { return xf < styles_.size() ? styles_[xf] : empty_; }

 private:
  friend class StylesHandler;
  std::vector<bool> date_;
  std::vector<CellStyle> styles_;
  CellStyle empty_;
};

}  // namespace qv
