// Runs one XLSX export described by a JSON file, for the scripted checks that
// read the output back with other programs. Input:
//   {"sheets": [{"name", "rows", "cellStyles"?, "rowsHeldBack"?}], "destination": path,
//    "options": {ExportOptions fields}?, "columns": [..]?, "source": path?,
//    "page_from_source": bool?, "extra_sheets": [..]?, "placeholder_sheets": [names]?,
//    "edits": [{"sheet", "row", "column", "text"}]?,
//    "restyles": [{"sheet", "row", "column", "style": {keys to set, null to remove}}]?,
//    "page_ops": [{"sheet", "insert_row": r, "cells": [..]?} | {"sheet", "delete_row": r} |
//                 {"sheet", "insert_column": c, "header"?} | {"sheet", "delete_column": c} |
//                 {"sheet", "sort": {"column": c, "descending": bool}}]?}
// With "page_from_source" the sheets are what the page would hold of the
// source: each sheet's first 500 rows as the reader gives them, turned into
// the page's texts, as wide as the loader sends them, with the reader's cell
// styles, where each row and column came from and the count of the rows past
// them, followed by "extra_sheets" (the reader gives nothing for an empty
// sheet, which the page sends as one empty header row); "edits" then change
// cells, "restyles" change their styles as the style bar does, and
// "page_ops" insert and delete rows and columns and sort data rows (by the
// lower-cased text of a column, stable) as the grid does, keeping styles and
// source positions with their rows and columns, and record each operation in
// order as the page does.
// Output on stdout, one JSON line each: every event as {"event", "payload"},
// then {"ok": true, "notes": [what the export tells the user]} or {"error": text}. Exit code 0 either way; 2 for bad input.
#include <algorithm>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "export/appended_source_rows.h"
#include "export/export_progress.h"
#include "export/export_row_source.h"
#include "export/page_cell_text.h"
#include "reading/read_source_rows.h"
#include "xlsx/xlsx_export.h"

namespace {

class PrintingSink : public qv::EventSink {
 public:
  void emit(std::string_view event_name, std::string payload_json) override {
    std::cout << R"({"event":)" << nlohmann::json(std::string(event_name)).dump() << R"(,"payload":)" << payload_json
              << "}\n";
  }
};

// A sheet as the case shapes it (edits, restyles and grid operations change
// its rows and styles in place), made into the export record at the end.
struct CaseSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;
  std::optional<std::vector<std::vector<nlohmann::json>>> cellStyles;
  std::uint64_t rowsHeldBack = 0;
  std::optional<qv::SourcePositions> sourceColumns;
  std::optional<qv::SourcePositions> sourceRows;
  std::vector<qv::SheetSort> sorts;
  std::optional<std::vector<qv::SheetOperation>> operations;

  qv::MultiSheetData record() const {
    qv::MultiSheetData sheet;
    sheet.name = name;
    sheet.rows = rows;
    if (cellStyles) sheet.cellStyles = qv::CellStyleRows(*cellStyles);
    sheet.rowsHeldBack = rowsHeldBack;
    sheet.sourceColumns = sourceColumns;
    sheet.sourceRows = sourceRows;
    sheet.sorts = sorts;
    sheet.operations = operations;
    return sheet;
  }
};

CaseSheet sheet_from_json(const nlohmann::json& value) {
  CaseSheet sheet;
  sheet.name = value.at("name").get<std::string>();
  sheet.rows = value.at("rows").get<std::vector<std::vector<std::string>>>();
  if (value.contains("cellStyles") && !value.at("cellStyles").is_null()) {
    sheet.cellStyles = value.at("cellStyles").get<std::vector<std::vector<nlohmann::json>>>();
  }
  sheet.rowsHeldBack = value.value("rowsHeldBack", std::uint64_t{0});
  return sheet;
}

std::vector<CaseSheet> page_sheets_from_source(const std::string& source) {
  std::vector<CaseSheet> sheets;
  const qv::Status read = qv::read_source_rows_with_styles(
      source, [&](std::string_view name, const std::vector<qv::CellValue>& row,
                  const std::vector<const qv::CellStyle*>& styles) {
        if (sheets.empty() || sheets.back().name != name) {
          sheets.emplace_back();
          sheets.back().name = std::string(name);
          sheets.back().cellStyles.emplace();
        }
        CaseSheet& sheet = sheets.back();
        if (sheet.rows.size() >= qv::kPageRowLimit) {
          ++sheet.rowsHeldBack;
          return qv::Status::ok();
        }
        std::vector<std::string> texts;
        std::vector<nlohmann::json> row_styles;
        for (std::size_t i = 0; i < row.size(); ++i) {
          texts.push_back(qv::page_cell_text(row[i]));
          row_styles.push_back(styles[i] ? qv::cell_style_json_value(*styles[i]) : nlohmann::json::object());
        }
        sheet.rows.push_back(std::move(texts));
        sheet.cellStyles->push_back(std::move(row_styles));
        return qv::Status::ok();
      });
  if (!read) std::cerr << "reading the source: " << read.message() << "\n";
  for (auto& sheet : sheets) {
    // The loader sends every row as wide as the last column holding a value
    // in any of the rows it sends.
    std::size_t width = 0;
    for (const auto& row : sheet.rows) {
      for (std::size_t c = row.size(); c > width; --c) {
        if (!row[c - 1].empty()) {
          width = c;
          break;
        }
      }
    }
    for (auto& row : sheet.rows) row.resize(width);
    for (auto& row : *sheet.cellStyles) row.resize(width, nlohmann::json::object());
    sheet.sourceRows.emplace();
    for (std::uint64_t r = 0; r < sheet.rows.size(); ++r) sheet.sourceRows->push_back(r);
    sheet.sourceColumns.emplace();
    for (std::uint64_t c = 0; c < (sheet.rows.empty() ? 0 : sheet.rows.front().size()); ++c) {
      sheet.sourceColumns->push_back(c);
    }
    sheet.operations.emplace();
  }
  return sheets;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// One grid operation on a sheet that knows where its rows and columns came from.
void apply_page_op(CaseSheet& sheet, const nlohmann::json& op) {
  auto& styles = *sheet.cellStyles;
  auto record = [&](qv::SheetOperation::Kind kind, std::uint64_t index) -> qv::SheetOperation* {
    if (!sheet.operations) return nullptr;
    sheet.operations->push_back({kind, index, false, {}});
    return &sheet.operations->back();
  };
  using Kind = qv::SheetOperation::Kind;
  if (op.contains("insert_row")) {
    const auto at = op.at("insert_row").get<std::size_t>();
    record(Kind::InsertRow, at);
    auto cells = op.value("cells", std::vector<std::string>{});
    cells.resize(sheet.rows.front().size());
    sheet.rows.insert(sheet.rows.begin() + static_cast<std::ptrdiff_t>(at), cells);
    styles.insert(styles.begin() + static_cast<std::ptrdiff_t>(at), std::vector<nlohmann::json>(cells.size()));
    sheet.sourceRows->insert(sheet.sourceRows->begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
    for (auto& sort : sheet.sorts) sort.keys.insert(sort.keys.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
  } else if (op.contains("delete_row")) {
    const auto at = static_cast<std::ptrdiff_t>(op.at("delete_row").get<std::size_t>());
    record(Kind::DeleteRow, static_cast<std::uint64_t>(at));
    sheet.rows.erase(sheet.rows.begin() + at);
    if (static_cast<std::size_t>(at) < styles.size()) styles.erase(styles.begin() + at);
    sheet.sourceRows->erase(sheet.sourceRows->begin() + at);
    for (auto& sort : sheet.sorts) {
      if (static_cast<std::size_t>(at) < sort.keys.size()) sort.keys.erase(sort.keys.begin() + at);
    }
  } else if (op.contains("insert_column")) {
    const auto column = op.at("insert_column").get<std::size_t>();
    record(Kind::InsertColumn, column);
    for (auto& row : sheet.rows) row.insert(row.begin() + static_cast<std::ptrdiff_t>(std::min(column, row.size())), "");
    // The grid names the new column in its header row ("New Col 4").
    if (op.contains("header") && !sheet.rows.empty() && column < sheet.rows.front().size()) {
      sheet.rows.front()[column] = op.at("header").get<std::string>();
    }
    for (auto& row : styles) {
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(std::min(column, row.size())), nlohmann::json());
    }
    sheet.sourceColumns->insert(sheet.sourceColumns->begin() + static_cast<std::ptrdiff_t>(column), std::nullopt);
  } else if (op.contains("delete_column")) {
    const auto column = op.at("delete_column").get<std::size_t>();
    record(Kind::DeleteColumn, column);
    for (auto& row : sheet.rows) {
      if (column < row.size()) row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
    }
    for (auto& row : styles) {
      if (column < row.size()) row.erase(row.begin() + static_cast<std::ptrdiff_t>(column));
    }
    sheet.sourceColumns->erase(sheet.sourceColumns->begin() + static_cast<std::ptrdiff_t>(column));
  } else if (op.contains("sort")) {
    const auto column = op.at("sort").at("column").get<std::size_t>();
    qv::SheetSort sort;
    sort.descending = op.at("sort").value("descending", false);
    if (column < sheet.sourceColumns->size()) sort.sourceColumn = (*sheet.sourceColumns)[column];
    std::vector<std::size_t> order;
    for (std::size_t r = 1; r < sheet.rows.size(); ++r) order.push_back(r);
    auto text = [&](std::size_t r) { return column < sheet.rows[r].size() ? sheet.rows[r][column] : std::string(); };
    auto key = [&](std::size_t r) { return lower_ascii(text(r)); };
    if (qv::SheetOperation* sorted = record(Kind::Sort, column)) {
      sorted->descending = sort.descending;
      sorted->keys.emplace_back();
      for (std::size_t r = 1; r < sheet.rows.size(); ++r) sorted->keys.emplace_back(text(r));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return sort.descending ? key(b) < key(a) : key(a) < key(b);
    });
    for (auto& earlier : sheet.sorts) {
      auto old = earlier.keys;
      for (std::size_t i = 0; i < order.size(); ++i) earlier.keys[i + 1] = old[order[i]];
    }
    sort.keys.emplace_back();
    for (const std::size_t r : order) sort.keys.emplace_back(text(r));
    auto reorder = [&](auto& list) {
      auto old = list;
      for (std::size_t i = 0; i < order.size(); ++i) list[i + 1] = old[order[i]];
    };
    reorder(sheet.rows);
    reorder(styles);
    reorder(*sheet.sourceRows);
    sheet.sorts.push_back(std::move(sort));
  }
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
  std::optional<std::string> source;
  if (input.contains("source") && input.at("source").is_string()) source = input.at("source").get<std::string>();
  std::vector<CaseSheet> sheets;
  if (input.value("page_from_source", false) && source) {
    sheets = page_sheets_from_source(*source);
    for (const auto& sheet : input.value("extra_sheets", nlohmann::json::array())) sheets.push_back(sheet_from_json(sheet));
    for (const auto& name : input.value("placeholder_sheets", nlohmann::json::array())) {
      // A sheet the loader sent no rows of, as the grid shows it: the
      // placeholder header A, B, C over two empty rows, none of them the sheet's.
      CaseSheet sheet;
      sheet.name = name.get<std::string>();
      sheet.rows = {{"A", "B", "C"}, {"", "", ""}, {"", "", ""}};
      sheet.cellStyles.emplace(3, std::vector<nlohmann::json>(3, nlohmann::json::object()));
      sheet.sourceRows.emplace(3, std::nullopt);
      sheet.sourceColumns.emplace(3, std::nullopt);
      sheet.operations.emplace();
      sheets.push_back(std::move(sheet));
    }
  } else {
    for (const auto& sheet : input.at("sheets")) sheets.push_back(sheet_from_json(sheet));
  }
  for (const auto& edit : input.value("edits", nlohmann::json::array())) {
    for (auto& sheet : sheets) {
      if (sheet.name == edit.at("sheet").get<std::string>()) {
        sheet.rows.at(edit.at("row").get<std::size_t>()).at(edit.at("column").get<std::size_t>()) =
            edit.at("text").get<std::string>();
      }
    }
  }
  for (const auto& restyle : input.value("restyles", nlohmann::json::array())) {
    for (auto& sheet : sheets) {
      if (sheet.name != restyle.at("sheet").get<std::string>() || !sheet.cellStyles) continue;
      auto& style = sheet.cellStyles->at(restyle.at("row").get<std::size_t>()).at(restyle.at("column").get<std::size_t>());
      if (!style.is_object()) style = nlohmann::json::object();
      style.merge_patch(restyle.at("style"));
    }
  }
  for (const auto& op : input.value("page_ops", nlohmann::json::array())) {
    for (auto& sheet : sheets) {
      if (sheet.name == op.at("sheet").get<std::string>() && sheet.sourceRows) apply_page_op(sheet, op);
    }
  }
  qv::ExportOptions options;
  const nlohmann::json given = input.value("options", nlohmann::json::object());
  options.skipDuplicates = given.value("skipDuplicates", options.skipDuplicates);
  options.skipEmptyRows = given.value("skipEmptyRows", options.skipEmptyRows);
  options.includeHeader = given.value("includeHeader", options.includeHeader);
  options.freezeHeader = given.value("freezeHeader", options.freezeHeader);
  options.autoSizeColumns = given.value("autoSizeColumns", options.autoSizeColumns);
  const auto columns = input.value("columns", std::vector<std::uint64_t>{});
  PrintingSink sink;
  std::uint64_t total = 0;
  std::vector<qv::MultiSheetData> records;
  for (const CaseSheet& sheet : sheets) records.push_back(sheet.record());
  auto appended = qv::AppendedSourceRows::read(records, source, true);
  qv::Status status = appended.status();
  qv::ExportNotes notes;
  if (appended) {
    for (const auto& sheet : records) {
      if (auto rows = qv::count_export_rows(sheet, columns, options, appended.value())) total += rows.value();
    }
    qv::RowProgress progress(sink, static_cast<std::uint32_t>(total));
    status = qv::export_xlsx(records, input.at("destination").get<std::string>(), options, columns, source,
                             appended.value(), progress, &notes);
  }
  if (status) {
    std::cout << nlohmann::json{{"ok", true}, {"notes", notes}}.dump() << "\n";
  } else {
    std::cout << R"({"error":)" << nlohmann::json(status.message()).dump() << "}\n";
  }
  return 0;
}
