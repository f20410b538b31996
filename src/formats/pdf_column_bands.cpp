#include "formats/pdf_column_bands.h"

#include <algorithm>
#include <numeric>

namespace qv {
namespace {

// What a byte of text takes, on average, in ems (Latin letters and digits run
// about half an em; a character of three bytes, such as a Chinese one, one em).
constexpr double kEmsPerByte = 0.55;
// A column is given room for at least this many bytes of text in a line.
constexpr double kLeastBytesPerLine = 8;
// ... and never less than the widest glyph of the typefaces.
constexpr double kWidestGlyphEms = 1.5;

// The share of the text width in proportion to the weights (each at least 1,
// so that a column without text still gets a sliver), where no column gets
// less than its least width: columns whose share falls short get their least
// width and the others share what is left, until no share falls short. The
// least widths together must fit in `width`.
std::vector<double> shared_widths(const std::vector<double>& weights, const std::vector<double>& least, double width) {
  const std::size_t n = weights.size();
  std::vector<bool> fixed(n, false);
  std::vector<double> widths(n, 0);
  for (;;) {
    double free_weight = 0, free_width = width;
    for (std::size_t j = 0; j < n; ++j) {
      if (fixed[j]) {
        free_width -= least[j];
      } else {
        free_weight += std::max(weights[j], 1.0);
      }
    }
    bool changed = false;
    for (std::size_t j = 0; j < n; ++j) {
      if (fixed[j]) continue;
      widths[j] = free_width * std::max(weights[j], 1.0) / free_weight;
      if (widths[j] < least[j]) {
        fixed[j] = true;
        changed = true;
      }
    }
    if (!changed) break;
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (fixed[j]) widths[j] = least[j];
  }
  return widths;
}

}  // namespace

double pdf_least_column_width(double weight, const PdfColumnMeasure& measure) {
  if (weight <= 0) return 0;
  const double ems = std::max(kWidestGlyphEms, kEmsPerByte * std::min(weight, kLeastBytesPerLine));
  return 2 * measure.padding + measure.font_size * ems;
}

std::vector<PdfColumnBand> plan_pdf_column_bands(const std::vector<double>& weights, const PdfColumnMeasure& measure) {
  const std::size_t n = weights.size();
  std::vector<double> least(n);
  for (std::size_t j = 0; j < n; ++j) least[j] = pdf_least_column_width(weights[j], measure);
  auto band_of = [&](std::vector<std::size_t> columns) {
    std::vector<double> band_weights, band_least;
    for (std::size_t j : columns) {
      band_weights.push_back(weights[j]);
      band_least.push_back(least[j]);
    }
    PdfColumnBand band;
    band.widths = shared_widths(band_weights, band_least, measure.text_width);
    band.columns = std::move(columns);
    return band;
  };

  std::vector<std::size_t> all(n);
  std::iota(all.begin(), all.end(), std::size_t{0});
  if (std::accumulate(least.begin(), least.end(), 0.0) <= measure.text_width) return {band_of(std::move(all))};

  // Bands are filled with the width each column's longest text would take on
  // one line, kept between its least width and half the text width, so that
  // the repeated first column always leaves room for another.
  std::vector<double> room(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double natural = 2 * measure.padding + measure.font_size * kEmsPerByte * std::max(weights[j], 1.0);
    room[j] = std::max(least[j], std::min(natural, measure.text_width / 2));
  }
  std::vector<PdfColumnBand> bands;
  std::size_t next = 0;
  while (next < n) {
    std::vector<std::size_t> columns;
    double used = 0;
    if (!bands.empty()) {
      columns.push_back(0);
      used = room[0];
    }
    const std::size_t first = next;
    while (next < n && (next == first || used + room[next] <= measure.text_width)) {
      columns.push_back(next);
      used += room[next];
      ++next;
    }
    bands.push_back(band_of(std::move(columns)));
  }
  return bands;
}

}  // namespace qv
