// Parses a large worksheet part on several threads. The inflated bytes are
// cut into pieces before "<row" tags; helper threads parse each piece on its
// own, as if it started between two rows of sheetData, and record its cells.
// This thread hands the pieces' cells to the sink in order, and parses a
// piece itself wherever that guess does not hold (a cut inside a comment, a
// row numbered on from the one before, anything the piece's parse refused),
// so the sink gets what parsing the part in one go gives, failures included.
// A fixed number of pieces is in flight at a time, so memory stays bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "reading/xlsx/fast_xml_scanner.h"
#include "reading/xlsx/sheet_scanner.h"

namespace qv {

struct SheetPieceOptions {
  std::size_t piece_bytes = 512u << 10;  // a piece is cut at the first "<row" past this size
  unsigned threads = 0;                // helper threads; 0 picks by the machine
  // When set, keeps the block next_block last returned readable until the
  // handle goes, so that pieces need not be copied out of the blocks here;
  // without it (or when it gives null) each block is copied once.
  std::function<std::shared_ptr<const void>()> hold_block;
};

FastScanOutcome scan_sheet_in_pieces(std::string_view part_name, const XmlBlockSource& next_block,
                                     const SharedStrings& strings, const StylesTable& styles, SheetCellSink& sink,
                                     const SheetPieceOptions& options = {});

}  // namespace qv
