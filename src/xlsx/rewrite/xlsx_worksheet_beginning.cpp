#include "xlsx/rewrite/xlsx_worksheet_beginning.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <expat.h>

#include "reading/xlsx/sheet_scanner.h"
#include "reading/xlsx/styles_table.h"

namespace qv::xlsx {

namespace {

// Takes the cells of the scan only by where their values sit.
class UsedRangeSink : public SheetCellSink {
 public:
  void column_style(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void row_style(std::uint32_t, std::uint32_t) override {}
  void cell(const ScannedCell& cell) override {
    if (cell.value.kind != WorkbookCellKind::Empty) range.include(cell.row, cell.column);
  }
  std::uint32_t cells_wanted_before_row() const override { return 1; }
  void values_within(const UsedRange& box) override {
    if (box.empty) return;
    range.include(box.first_row, box.first_column);
    range.include(box.last_row, box.last_column);
  }
  UsedRange range;
};

std::string_view local(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Follows the elements of the part's text as it streams in, until the first
// row past `last_row` starts.
struct BeginningState {
  XML_Parser parser = nullptr;
  std::uint64_t last_row = 0;
  int depth = 0;
  bool in_sheet_data = false;
  std::uint64_t previous_row = 0;
  std::string root_name, sheet_data_name;
  // Where the text is cut: where the first row past last_row starts, or
  // where the rows end; and the tags that then close the worksheet.
  std::optional<std::uint64_t> cut;
  std::string closing;
  std::uint64_t empty_sheet_data_bytes = 0;  // the bytes of sheetData's start tag
  bool doctype = false;
};

void XMLCALL on_start(void* data, const char* name, const char** attributes) {
  auto& state = *static_cast<BeginningState*>(data);
  ++state.depth;
  if (state.depth == 1) {
    state.root_name = name;
  } else if (state.depth == 2 && local(name) == "sheetData") {
    state.in_sheet_data = true;
    state.sheet_data_name = name;
    state.empty_sheet_data_bytes = static_cast<std::uint64_t>(XML_GetCurrentByteCount(state.parser));
  } else if (state.depth == 3 && state.in_sheet_data && local(name) == "row") {
    std::uint64_t row = state.previous_row + 1;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (local(attributes[i]) != "r") continue;
      row = std::strtoull(attributes[i + 1], nullptr, 10);
    }
    state.previous_row = row;
    if (row > state.last_row) {
      state.cut = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(state.parser));
      state.closing = "</" + state.sheet_data_name + "></" + state.root_name + ">";
      XML_StopParser(state.parser, XML_FALSE);
    }
  }
}

void XMLCALL on_end(void* data, const char* name) {
  auto& state = *static_cast<BeginningState*>(data);
  if (state.depth == 2 && local(name) == "sheetData") {
    // What follows the rows is no part of any comparison: the text ends
    // with them. An empty <sheetData/> (an end event of no bytes) is kept whole.
    state.in_sheet_data = false;
    const auto at = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(state.parser));
    if (XML_GetCurrentByteCount(state.parser) == 0) {
      state.cut = at + state.empty_sheet_data_bytes;
      state.closing = "</" + state.root_name + ">";
    } else {
      state.cut = at;
      state.closing = "</" + state.sheet_data_name + "></" + state.root_name + ">";
    }
    XML_StopParser(state.parser, XML_FALSE);
  }
  --state.depth;
}

// Entities of a DOCTYPE could make a small part parse into any size.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& state = *static_cast<BeginningState*>(data);
  state.doctype = true;
  XML_StopParser(state.parser, XML_FALSE);
}

}  // namespace

Result<std::optional<WorksheetBeginning>> read_worksheet_beginning(const ZipPackage& package, const std::string& part,
                                                                   const SharedStrings& shared_strings,
                                                                   std::uint64_t rows, std::uint64_t text_limit) {
  using Read = Result<std::optional<WorksheetBeginning>>;
  UsedRangeSink sink;
  const StylesTable no_styles;
  if (Status scanned = scan_sheet(package, part, shared_strings, no_styles, sink); !scanned) {
    return Read::failure(scanned.message());
  }
  WorksheetBeginning beginning;
  beginning.used_range = sink.range;

  auto stream = package.open_part(part, UINT64_MAX);
  if (!stream) return Read::failure(stream.message());
  BeginningState state;
  state.last_row = (sink.range.empty ? 1 : sink.range.first_row) + rows - 1;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                      &XML_ParserFree);
  if (!parser) return Read::failure("Xml error: out of memory");
  state.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  constexpr std::size_t kPiece = 1 << 20;
  std::string& text = beginning.text;
  for (;;) {
    const std::size_t at = text.size();
    if (at > text_limit) return std::optional<WorksheetBeginning>();
    text.resize(at + kPiece);
    auto got = stream.value()->read(text.data() + at, kPiece);
    if (!got) return Read::failure(got.message());
    text.resize(at + got.value());
    const bool last = got.value() == 0;
    const XML_Status parsed =
        XML_Parse(parser.get(), text.data() + at, static_cast<int>(got.value()), last ? XML_TRUE : XML_FALSE);
    if (state.doctype) return Read::failure("Xml error: a worksheet with a DOCTYPE is not read");
    if (state.cut) break;
    if (parsed != XML_STATUS_OK) {
      return Read::failure(std::string("Xml error: ") + XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    if (last) break;
  }
  if (state.cut) {
    // The rows past the cut are left out; the worksheet is closed after the
    // last row kept. What follows the rows in the part matters to no
    // comparison with the page.
    text.resize(*state.cut);
    text += state.closing;
  }
  return std::optional<WorksheetBeginning>(std::move(beginning));
}

}  // namespace qv::xlsx
