// The loader's preview of a sheet scanned in pieces, where pieces past the
// rows it keeps hand on only the box of their values, against the same
// sheet scanned in one go: the same range, kept rows, cells and formats.
#include <gtest/gtest.h>
#include <variant>

#include "core/cell_value.h"
#include "loading/sheet_preview.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_pieces.h"

namespace qv {
namespace {

// Strings are single-quoted so that an empty string shows as '' and differs from null. Every other
// alternative goes through std::to_string, so it must be arithmetic.
std::string value_text(const CellValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CellNull>) return "null";
        else if constexpr (std::is_same_v<T, std::string>) return "'" + v + "'";
        else return std::to_string(v);
      },
      value);
}

// Turns everything the preview keeps into one string: the used range, each kept row with its row
// style, each cell's column, style and value, and the formats of columns 1 to 4. Two previews then
// compare equal only when all of these match.
std::string describe(const SheetPreview& sheet) {
  const UsedRange& range = sheet.range();
  std::string out = range.empty ? "empty\n"
                                : "range " + std::to_string(range.first_row) + "," + std::to_string(range.first_column) +
                                      " " + std::to_string(range.last_row) + "," + std::to_string(range.last_column) + "\n";
  for (const auto& [number, row] : sheet.rows()) {
    // A row with no style of its own prints "-", so it is told apart from a row with style 0.
    out += "row " + std::to_string(number) + " style " + (row.style ? std::to_string(*row.style) : "-") + ":";
    for (const SheetPreview::Cell& cell : row.cells) {
      out += " " + std::to_string(cell.column) + "/" + std::to_string(cell.style) + "=" + value_text(cell.value);
    }
    out += "\n";
  }
  for (std::uint32_t column = 1; column <= 4; ++column) {
    // A column without a format prints 0.
    out += "column " + std::to_string(column) + " " + std::to_string(sheet.column_format(column).value_or(0)) + "\n";
  }
  return out;
}

// Hands out the XML in blocks of at most `size` bytes and advances the caller's offset `at`. Once
// `at` reaches the end, each call returns an empty block. The caller must reset `at` before each
// new scan.
XmlBlockSource blocks_of(std::string_view xml, std::size_t size, std::size_t& at) {
  return [xml, size, &at]() -> Result<std::pair<const char*, std::size_t>> {
    const std::size_t n = std::min(size, xml.size() - at);
    const char* data = xml.data() + at;
    at += n;
    return std::pair<const char*, std::size_t>(data, n);
  };
}

TEST(SheetPreviewInPieces, KeepsWhatScanningInOneGoKeeps) {
  SharedStrings strings;
  // Shared string 0 is "text" and 1 is empty. The t="s" cells alternate between them by r % 2.
  strings.append("text");
  strings.append("");
  const StylesTable styles;
  // Formats before the first value, values far past the kept rows, and rows
  // that come late but sit above the others (the kept rows move up).
  std::string rows = "<row r=\"2\" s=\"3\" customFormat=\"1\"><c r=\"A2\" s=\"4\"/></row>";
  for (int r = 5; r < 1500; ++r) {
    const std::string n = std::to_string(r);
    // Every ninth row also gets a custom row style.
    rows += "<row r=\"" + n + "\"" + (r % 9 == 0 ? " s=\"2\" customFormat=\"1\"" : "") + "><c r=\"B" + n +
            "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c><c r=\"C" + n + "\" s=\"1\"/>";
    // Every 97th row adds a number in D for odd r or in A for even r. For example, r=97 gives D97
    // and r=194 gives A194, which widens the range past B..C.
    if (r % 97 == 0) rows += "<c r=\"" + std::string(r % 2 ? "D" : "A") + n + "\"><v>" + n + "</v></c>";
    rows += "</row>";
    if (r == 1200) rows += "<row r=\"4\"><c r=\"C4\"><v>4</v></c></row><row r=\"3\"><c r=\"B3\" s=\"5\"/></row>";
  }
  const std::string xml = "<worksheet><cols><col min=\"1\" max=\"2\" style=\"6\"/></cols><sheetData>" + rows +
                          "</sheetData></worksheet>";
  for (bool keep_styles : {true, false}) {
    // Both previews are built with the same arguments, so any difference in describe() comes only
    // from how the sheet was scanned.
    SheetPreview whole(500, keep_styles);
    SheetHandler handler("sheet.xml", strings, styles, whole);
    std::size_t at = 0;
    // The reference is the whole sheet read by one handler, fed in 4096-byte blocks.
    ASSERT_TRUE(fast_scan_xml("sheet.xml", blocks_of(xml, 4096, at), handler).status.is_ok());
    const std::string expected = describe(whole);
    for (std::size_t piece_bytes : {std::size_t{1}, std::size_t{300}, std::size_t{4000}}) {
      for (unsigned threads : {1u, 4u}) {
        SheetPreview pieces(500, keep_styles);
        // `at` still holds the end offset from the previous scan. Without the reset, the source
        // would yield only empty blocks.
        at = 0;
        const FastScanOutcome outcome =
            scan_sheet_in_pieces("sheet.xml", blocks_of(xml, 4096, at), strings, styles, pieces, {piece_bytes, threads});
        EXPECT_TRUE(outcome.status.is_ok()) << outcome.status.message();
        EXPECT_EQ(describe(pieces), expected) << "pieces of " << piece_bytes << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace qv
