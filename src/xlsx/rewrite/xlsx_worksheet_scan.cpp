#include "xlsx/rewrite/xlsx_worksheet_scan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include <expat.h>

#include "core/ordered_pieces.h"

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

std::string_view local(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(name);
}

const char* attribute(const char** attributes, std::string_view name) {
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (local(attributes[i]) == name) return attributes[i + 1];
  }
  return nullptr;
}

std::uint32_t as_number(const char* text) {
  if (text == nullptr) return 0;
  std::uint64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || value > UINT32_MAX) return 0;
    value = value * 10 + static_cast<std::uint64_t>(*c - '0');
  }
  return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
}

// The element that closes a piece of a worksheet parsed on its own (a name
// no worksheet element has): seen as a child of sheetData, it tells that
// the piece ended between two rows.
constexpr const char* kPieceEnd = "qv-piece-end";

struct ScanState {
  XML_Parser parser = nullptr;
  const SharedStrings* shared_strings = nullptr;
  WorksheetScan scan;
  std::string failure;
  // A piece of the worksheet after its first: a row without a position
  // cannot be told where it stands, and the piece's end is looked for.
  bool piece = false;
  bool piece_end_seen = false;
  int depth = 0;
  bool in_sheet_data = false;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::string cell_type;
  bool cell_has_value = false;
  bool collecting = false;  // inside <v>, or <t> of an inline string
  bool in_inline = false;
  std::string text;

  void fail(std::string why) {
    if (failure.empty()) failure = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL on_start(void* data, const char* name, const char** attributes) {
  auto& s = *static_cast<ScanState*>(data);
  ++s.depth;
  const std::string_view element = local(name);
  if (s.depth == 1) {
    s.scan.root_name = name;
    return;
  }
  if (s.depth == 2 && element == "sheetData") {
    s.in_sheet_data = true;
    s.scan.sheet_data_name = name;
    return;
  }
  if (!s.in_sheet_data) return;
  if (s.depth == 3 && std::strcmp(name, kPieceEnd) == 0) {
    s.piece_end_seen = true;
    return;
  }
  if (s.depth == 3 && element == "row") {
    const std::uint32_t given = as_number(attribute(attributes, "r"));
    if (given == 0 && s.piece && s.scan.rows.empty()) return s.fail("a row without a position");
    const std::uint32_t row = given != 0 ? given : s.row + 1;
    if (row <= s.row || row > kMaxRows) return s.fail("rows out of order");
    s.row = row;
    s.column = 0;
    s.scan.rows.push_back({row, static_cast<std::size_t>(XML_GetCurrentByteIndex(s.parser))});
  } else if (s.depth == 4 && element == "c") {
    const char* reference = attribute(attributes, "r");
    const auto address = reference ? parse_cell_address(reference) : std::nullopt;
    s.column = address ? address->column : s.column + 1;
    const char* type = attribute(attributes, "t");
    s.cell_type = type ? type : "n";
    s.cell_has_value = false;
    s.in_inline = false;
  } else if (s.depth == 5 && element == "v") {
    s.collecting = true;
    s.text.clear();
  } else if (s.depth == 5 && element == "is") {
    s.in_inline = true;
  } else if (s.in_inline && element == "t") {
    s.collecting = true;
    s.text.clear();
  } else if (s.depth == 5 && element == "f") {
    const char* kind = attribute(attributes, "t");
    const char* reference = attribute(attributes, "ref");
    if (kind && std::strcmp(kind, "shared") == 0 && reference) {
      const char* colon = std::strchr(reference, ':');
      const auto last = parse_cell_address(colon ? colon + 1 : reference);
      const char* group = attribute(attributes, "si");
      if (last) s.scan.shared_formulas.push_back({s.row, last->row, group ? group : ""});
    }
  }
}

void XMLCALL on_end(void* data, const char* name) {
  auto& s = *static_cast<ScanState*>(data);
  const std::string_view element = local(name);
  if (s.depth == 2 && element == "sheetData") {
    s.in_sheet_data = false;
    s.scan.sheet_data_end = static_cast<std::size_t>(XML_GetCurrentByteIndex(s.parser));
  }
  if (s.in_sheet_data && s.collecting && (element == "v" || element == "t")) {
    s.collecting = false;
    if (s.cell_type == "s" && element == "v") {
      const std::uint32_t item = as_number(s.text.c_str());
      const auto shared = s.text.empty() ? std::nullopt : s.shared_strings->at(item);
      s.cell_has_value = shared && !shared->empty();
    } else if (!s.text.empty()) {
      s.cell_has_value = true;
    }
  }
  if (s.in_sheet_data && s.depth == 4 && element == "c") {
    if (s.cell_has_value) s.scan.used_range.include(s.row, s.column);
  }
  --s.depth;
}

void XMLCALL on_text(void* data, const char* text, int length) {
  auto& s = *static_cast<ScanState*>(data);
  if (s.collecting) s.text.append(text, static_cast<std::size_t>(length));
}

void XMLCALL on_doctype(void* data, const char*, const char*, const char*, int) {
  static_cast<ScanState*>(data)->fail("XML part with a DOCTYPE");
}

// Parses `text` (after `prefix`, fed first; `final` when the text ends the
// worksheet) into `state`, its offsets counted from the text's start.
void parse_into(ScanState& state, std::string_view prefix, std::string_view text, bool final) {
  state.parser = XML_ParserCreate(nullptr);
  if (state.parser == nullptr) {
    state.failure = "out of memory";
    return;
  }
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, on_start, on_end);
  XML_SetCharacterDataHandler(state.parser, on_text);
  XML_SetStartDoctypeDeclHandler(state.parser, on_doctype);
  bool parsed = prefix.empty() || XML_Parse(state.parser, prefix.data(), static_cast<int>(prefix.size()), XML_FALSE) ==
                                      XML_STATUS_OK;
  // Fed in pieces: expat takes lengths as int.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t offset = 0; parsed && (offset < text.size() || offset == 0);) {
    const std::size_t piece = std::min(kPiece, text.size() - offset);
    const bool last = offset + piece == text.size();
    parsed = XML_Parse(state.parser, text.data() + offset, static_cast<int>(piece), last && final) == XML_STATUS_OK;
    offset += piece;
    if (last) break;
  }
  if (parsed && !final) {
    const std::string end = std::string("<") + kPieceEnd + "/>";
    parsed = XML_Parse(state.parser, end.data(), static_cast<int>(end.size()), XML_FALSE) == XML_STATUS_OK;
    if (parsed && (!state.piece_end_seen || state.depth != 2)) state.fail("a piece that does not end between rows");
  }
  if (!parsed && state.failure.empty()) state.failure = XML_ErrorString(XML_GetErrorCode(state.parser));
  XML_ParserFree(state.parser);
  state.parser = nullptr;
  // The offsets were counted from the prefix's start.
  for (RowStart& row : state.scan.rows) row.offset -= prefix.size();
  if (state.scan.sheet_data_end != 0) state.scan.sheet_data_end -= prefix.size();
}

Result<WorksheetScan> scan_whole(std::string_view text, const SharedStrings& shared_strings) {
  ScanState state;
  state.shared_strings = &shared_strings;
  parse_into(state, {}, text, true);
  if (!state.failure.empty()) return Result<WorksheetScan>::failure(state.failure);
  if (local(state.scan.root_name.c_str()) != "worksheet" || state.scan.sheet_data_name.empty()) {
    return Result<WorksheetScan>::failure("not a worksheet");
  }
  return std::move(state.scan);
}

// A worksheet of many rows is parsed in pieces on several threads, each cut
// where a row starts; a piece parses after the opening tags of the worksheet
// and its sheetData, and must end between two rows. None when the pieces do
// not parse so (a cut that was no row's start, a row without a position
// after a cut): the worksheet is then parsed in one go.
std::optional<WorksheetScan> scan_in_pieces(std::string_view text, const SharedStrings& shared_strings) {
  constexpr std::size_t kPieceBytes = 4u << 20;
  const std::size_t workers = std::min<std::size_t>(default_piece_workers(), text.size() / kPieceBytes);
  if (workers < 2) return std::nullopt;
  // The names of the worksheet's element and its sheetData, from its beginning.
  const std::size_t sheet_data = text.find("sheetData");
  if (sheet_data == std::string_view::npos || sheet_data == 0) return std::nullopt;
  std::size_t name_start = sheet_data;
  while (name_start > 0 && text[name_start - 1] != '<') --name_start;
  if (name_start == 0) return std::nullopt;
  const std::string sheet_data_name(text.substr(name_start, sheet_data + 9 - name_start));
  const std::string prefix = sheet_data_name.substr(0, sheet_data_name.size() - 9);
  const std::string row_name = prefix + "row";
  std::vector<std::size_t> cuts{0};
  for (std::size_t k = 1; k < workers; ++k) {
    const std::size_t at = find_start_tag(text, row_name, std::max(cuts.back() + 1, text.size() / workers * k));
    if (at == std::string_view::npos) break;
    cuts.push_back(at);
  }
  if (cuts.size() < 2) return std::nullopt;
  std::vector<ScanState> states(cuts.size());
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    states[k].shared_strings = &shared_strings;
    states[k].piece = k > 0;
  }
  // The pieces after the first open with the worksheet's element and its
  // sheetData, as the worksheet's text names them; the first piece's parse
  // tells whether those were the names.
  std::size_t root_start = 0;
  while ((root_start = text.find('<', root_start)) != std::string_view::npos &&
         root_start + 1 < text.size() && (text[root_start + 1] == '?' || text[root_start + 1] == '!')) {
    ++root_start;
  }
  if (root_start == std::string_view::npos) return std::nullopt;
  std::size_t root_end = root_start + 1;
  while (root_end < text.size() && text[root_end] != '>' && text[root_end] != '/' && text[root_end] != ' ' &&
         text[root_end] != '\t' && text[root_end] != '\n' && text[root_end] != '\r') {
    ++root_end;
  }
  const std::string root_name(text.substr(root_start + 1, root_end - root_start - 1));
  const std::string opening = "<" + root_name + "><" + sheet_data_name + ">";
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const std::size_t end = k + 1 < cuts.size() ? cuts[k + 1] : text.size();
    threads.emplace_back([&, k, end] {
      parse_into(states[k], k == 0 ? std::string_view() : std::string_view(opening),
                 text.substr(cuts[k], end - cuts[k]), k + 1 == cuts.size());
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (!states[0].failure.empty() || states[0].scan.root_name != root_name ||
      states[0].scan.sheet_data_name != sheet_data_name) {
    return std::nullopt;
  }
  WorksheetScan scan = std::move(states[0].scan);
  for (std::size_t k = 1; k < cuts.size(); ++k) {
    ScanState& state = states[k];
    if (!state.failure.empty()) return std::nullopt;
    for (const RowStart& row : state.scan.rows) {
      if (!scan.rows.empty() && row.row <= scan.rows.back().row) return std::nullopt;
      scan.rows.push_back({row.row, row.offset + cuts[k]});
    }
    const UsedRange& range = state.scan.used_range;
    if (!range.empty) {
      scan.used_range.include(range.first_row, range.first_column);
      scan.used_range.include(range.last_row, range.last_column);
    }
    scan.shared_formulas.insert(scan.shared_formulas.end(), state.scan.shared_formulas.begin(),
                                state.scan.shared_formulas.end());
    if (k + 1 == cuts.size()) scan.sheet_data_end = state.scan.sheet_data_end + cuts[k];
  }
  if (local(scan.root_name.c_str()) != "worksheet") return std::nullopt;
  return scan;
}

}  // namespace

Result<WorksheetScan> scan_worksheet(std::string_view text, const SharedStrings& shared_strings) {
  if (auto pieces = scan_in_pieces(text, shared_strings)) return std::move(*pieces);
  return scan_whole(text, shared_strings);
}

}  // namespace qv::xlsx
