// Runs one XLSX export described by a JSON file, for the scripted checks that
// read the output back with other programs. Input:
//   {"sheets": [{"name", "rows", "cellStyles"?}], "destination": path,
//    "options": {ExportOptions fields}?, "columns": [..]?, "source": path?}
// Output on stdout, one JSON line each: every event as {"event", "payload"},
// then {"ok": true} or {"error": text}. Exit code 0 either way; 2 for bad input.
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "export/appended_source_rows.h"
#include "export/export_progress.h"
#include "export/export_row_source.h"
#include "xlsx/xlsx_export.h"

namespace {

class PrintingSink : public qv::EventSink {
 public:
  void emit(std::string_view event_name, std::string payload_json) override {
    std::cout << R"({"event":)" << nlohmann::json(std::string(event_name)).dump() << R"(,"payload":)" << payload_json
              << "}\n";
  }
};

qv::MultiSheetData sheet_from_json(const nlohmann::json& value) {
  qv::MultiSheetData sheet;
  sheet.name = value.at("name").get<std::string>();
  sheet.rows = value.at("rows").get<std::vector<std::vector<std::string>>>();
  if (value.contains("cellStyles") && !value.at("cellStyles").is_null()) {
    sheet.cellStyles = value.at("cellStyles").get<std::vector<std::vector<nlohmann::json>>>();
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: xlsx_export_case CASE.json\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  nlohmann::json input;
  try {
    input = nlohmann::json::parse(in);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
  std::vector<qv::MultiSheetData> sheets;
  for (const auto& sheet : input.at("sheets")) sheets.push_back(sheet_from_json(sheet));
  qv::ExportOptions options;
  const nlohmann::json given = input.value("options", nlohmann::json::object());
  options.skipDuplicates = given.value("skipDuplicates", options.skipDuplicates);
  options.skipEmptyRows = given.value("skipEmptyRows", options.skipEmptyRows);
  options.includeHeader = given.value("includeHeader", options.includeHeader);
  options.freezeHeader = given.value("freezeHeader", options.freezeHeader);
  options.autoSizeColumns = given.value("autoSizeColumns", options.autoSizeColumns);
  const auto columns = input.value("columns", std::vector<std::uint64_t>{});
  std::optional<std::string> source;
  if (input.contains("source") && input.at("source").is_string()) source = input.at("source").get<std::string>();

  PrintingSink sink;
  std::uint64_t total = 0;
  const qv::AppendedSourceRows appended(source, true);
  for (const auto& sheet : sheets) {
    if (auto rows = qv::count_export_rows(sheet, columns, options, appended)) total += rows.value();
  }
  qv::RowProgress progress(sink, static_cast<std::uint32_t>(total));
  const qv::Status status =
      qv::export_xlsx(sheets, input.at("destination").get<std::string>(), options, columns, source, progress);
  if (status) {
    std::cout << R"({"ok":true})" << "\n";
  } else {
    std::cout << R"({"error":)" << nlohmann::json(status.message()).dump() << "}\n";
  }
  return 0;
}
