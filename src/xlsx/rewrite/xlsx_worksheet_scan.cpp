#include "xlsx/rewrite/xlsx_worksheet_scan.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <expat.h>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"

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

struct ScanState {
  XML_Parser parser = nullptr;
  const SharedStrings* shared_strings = nullptr;
  WorksheetScan scan;
  std::string failure;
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
  if (s.depth == 3 && element == "row") {
    const std::uint32_t given = as_number(attribute(attributes, "r"));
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

}  // namespace

Result<WorksheetScan> scan_worksheet(std::string_view text, const SharedStrings& shared_strings) {
  ScanState state;
  state.shared_strings = &shared_strings;
  state.parser = XML_ParserCreate(nullptr);
  if (state.parser == nullptr) return Result<WorksheetScan>::failure("out of memory");
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, on_start, on_end);
  XML_SetCharacterDataHandler(state.parser, on_text);
  XML_SetStartDoctypeDeclHandler(state.parser, on_doctype);
  // Fed in pieces: expat takes lengths as int.
  constexpr std::size_t kPiece = 1 << 20;
  bool parsed = true;
  for (std::size_t offset = 0; parsed && (offset < text.size() || offset == 0);) {
    const std::size_t piece = std::min(kPiece, text.size() - offset);
    const bool last = offset + piece == text.size();
    parsed = XML_Parse(state.parser, text.data() + offset, static_cast<int>(piece), last) == XML_STATUS_OK;
    offset += piece;
    if (last) break;
  }
  if (!parsed && state.failure.empty()) state.failure = XML_ErrorString(XML_GetErrorCode(state.parser));
  XML_ParserFree(state.parser);
  if (!state.failure.empty()) return Result<WorksheetScan>::failure(state.failure);
  if (local(state.scan.root_name.c_str()) != "worksheet" || state.scan.sheet_data_name.empty()) {
    return Result<WorksheetScan>::failure("not a worksheet");
  }
  return std::move(state.scan);
}

}  // namespace qv::xlsx
