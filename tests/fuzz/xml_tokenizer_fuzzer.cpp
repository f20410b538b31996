// Differential check of the worksheet tokenizer: wherever expat accepts a
// document, the tokenizer must accept it too and report the same elements,
// attributes and character data, whatever the block boundaries. Read as a
// worksheet, the document must give the same cells and the same failure
// parsed in one go and parsed in pieces on a helper thread; wherever the
// rows' fast path reads the rows from a "<row" on, the tokenizer reads them
// to the same cells.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reading/xlsx/fast_xml_scanner.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_pieces.h"
#include "sheet_cell_recorder.h"
#include "sheet_piece_reads.h"
#include "xml_event_recorder.h"

using Recorder = qv::testing::XmlEventRecorder;

namespace {

qv::XmlBlockSource blocks_of(std::string_view xml, std::size_t size, std::size_t& at) {
  return [xml, size, &at]() -> qv::Result<std::pair<const char*, std::size_t>> {
    const std::size_t n = std::min(size, xml.size() - at);
    const char* p = xml.data() + at;
    at += n;
    return std::pair<const char*, std::size_t>(p, n);
  };
}

const qv::SharedStrings& shared_strings() {
  static const qv::SharedStrings strings = [] {
    qv::SharedStrings table;
    table.append("a");
    table.append("");
    return table;
  }();
  return strings;
}

void compare_fast_path(std::string_view xml, std::uint32_t box_from) {
  const std::size_t at = xml.find("<row");
  if (at == std::string_view::npos) return;
  static const qv::StylesTable styles;
  // The rows, up to the end of sheetData when there is one.
  const std::string_view piece = xml.substr(at, xml.find("</sheetData>", at) - at);
  const qv::testing::PieceRead fast = qv::testing::read_piece_fast(piece, shared_strings(), styles, box_from);
  if (!fast.read) return;
  const qv::testing::PieceRead expected = qv::testing::read_piece_by_tokenizer(piece, shared_strings(), styles, box_from);
  if (!expected.read || fast.cells != expected.cells || fast.position != expected.position) {
    std::fprintf(stderr, "fast path differs\nfast:      %s%s\ntokenizer: %d %s%s\n", fast.cells.c_str(),
                 fast.position.c_str(), expected.read, expected.cells.c_str(), expected.position.c_str());
    std::abort();
  }
}

void compare_sheet_in_pieces(std::string_view xml, std::size_t block, std::size_t piece_bytes) {
  const qv::SharedStrings& strings = shared_strings();
  static const qv::StylesTable styles;
  qv::testing::SheetCellRecorder whole, pieces;
  qv::SheetHandler handler("part", strings, styles, whole);
  std::size_t at = 0;
  const qv::FastScanOutcome one = qv::fast_scan_xml("part", blocks_of(xml, block, at), handler);
  at = 0;
  const qv::FastScanOutcome two =
      qv::scan_sheet_in_pieces("part", blocks_of(xml, block, at), strings, styles, pieces, {piece_bytes, 1});
  if (one.needs_full_parser != two.needs_full_parser) {
    std::fprintf(stderr, "pieces disagree on the encoding\n");
    std::abort();
  }
  if (one.needs_full_parser) return;
  const std::string a = one.status.is_ok() ? "ok" : one.status.message();
  const std::string b = two.status.is_ok() ? "ok" : two.status.message();
  if (a != b || whole.trace != pieces.trace) {
    std::fprintf(stderr, "pieces differ\nin one go: %s\n%s\nin pieces: %s\n%s\n", a.c_str(), whole.trace.c_str(),
                 b.c_str(), pieces.trace.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  Recorder by_expat, by_tokenizer;
  const qv::Status expat = qv::parse_xml_text("part", xml, by_expat);
  by_expat.close_text();
  std::size_t at = 0;
  const std::size_t block = size > 0 ? (data[0] % 7) + 1 : 1;
  const qv::FastScanOutcome fast = qv::fast_scan_xml("part", blocks_of(xml, block, at), by_tokenizer);
  by_tokenizer.close_text();
  compare_sheet_in_pieces(xml, block, size > 1 ? (data[1] % 61) + 1 : 1);
  compare_fast_path(xml, size > 2 && data[2] % 4 != 3 ? data[2] % 4 : UINT32_MAX);
  if (fast.needs_full_parser || !expat.is_ok()) return 0;
  if (!fast.status.is_ok()) {
    std::fprintf(stderr, "tokenizer refuses what expat accepts: %s\n", fast.status.message().c_str());
    std::abort();
  }
  if (by_expat.trace != by_tokenizer.trace) {
    std::fprintf(stderr, "different events\nexpat:     %s\ntokenizer: %s\n", by_expat.trace.c_str(), by_tokenizer.trace.c_str());
    std::abort();
  }
  return 0;
}
