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

namespace {

Status scan_sheet_part(const ZipPackage& package, const std::string& part, const SharedStrings& strings,
                       const StylesTable& styles, SheetCellSink& sink) {
  {
    auto stream = package.open_part(part, kWorksheetPartLimit);
    if (!stream) return stream.status();
    if (stream.value()->stated_size() > kPiecesThreshold) {
      FastScanOutcome outcome;
      {
        PrefetchingReader reader(*stream.value());
        SheetPieceOptions options;
        options.hold_block = [&] { return reader.hold(); };
        outcome = scan_sheet_in_pieces(part, [&] { return reader.next(); }, strings, styles, sink, options);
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

}  // namespace

Status scan_sheet(const ZipPackage& package, const std::string& part, const SharedStrings& strings,
                  const StylesTable& styles, SheetCellSink& sink) {
  Status status = scan_sheet_part(package, part, strings, styles, sink);
  // The part is inflated ahead of the parse: a sheet that failed while the
  // workbook's budget ran out failed for that, whatever the parse met first.
  if (!status && package.inflate_budget_spent()) return package.inflate_budget_failure();
  return status;
}

}  // namespace qv
