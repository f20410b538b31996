#include "reading/xlsx/sheet_scanner.h"

#include "reading/xlsx/prefetching_reader.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_pieces.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {
namespace {

// A worksheet streams through; only this cap is relative to its compressed size.
constexpr std::uint64_t kWorksheetPartLimit = 64ull << 30;
// Parts larger than this are parsed in pieces on several threads.
constexpr std::uint64_t kPiecesThreshold = 8u << 20;

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view reference) {
  std::size_t i = 0;
  std::uint32_t column = 0;
  while (i < reference.size() && i < 4) {
    char c = reference[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kMaxSheetColumns) return std::nullopt;
  std::uint32_t row = 0;
  const std::size_t digits_start = i;
  while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9' && i - digits_start < 8) {
    row = row * 10 + static_cast<std::uint32_t>(reference[i] - '0');
    ++i;
  }
  if (i == digits_start || i != reference.size() || row < 1 || row > kMaxSheetRows) return std::nullopt;
  return std::make_pair(row, column);
}

Status scan_sheet(const ZipPackage& package, const std::string& part, const SharedStrings& strings,
                  const StylesTable& styles, SheetCellSink& sink) {
  {
    auto stream = package.open_part(part, kWorksheetPartLimit);
    if (!stream) return stream.status();
    if (stream.value()->stated_size() > kPiecesThreshold) {
      FastScanOutcome outcome;
      {
        PrefetchingReader reader(*stream.value());
        outcome = scan_sheet_in_pieces(part, [&] { return reader.next(); }, strings, styles, sink);
      }
      if (!outcome.needs_full_parser) return outcome.status;
      stream.value().reset();
      SheetHandler handler(part, strings, styles, sink);
      return parse_xml_part(package, part, kWorksheetPartLimit, handler);
    }
  }
  SheetHandler handler(part, strings, styles, sink);
  return parse_worksheet_part(package, part, kWorksheetPartLimit, handler);
}

}  // namespace qv
