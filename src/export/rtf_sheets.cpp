/*
 * Writes the RTF export: one document group holding a bold "Sheet:" title paragraph per sheet,
 * then a table row per selected row. append_rtf_row builds each row from the cell texts, plus
 * whether the cell's style asks for bold or italic. Progress is counted per row.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/rtf_text.h"

namespace qv {
namespace {

// Gives true only when the style holds `key` as a string equal to `value`; a null style, a missing
// key or a non-string value gives false.
bool style_text_is(const nlohmann::json* style, const char* key, std::string_view value) {
  if (style == nullptr) return false;
  auto found = style->find(key);
  return found != style->end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

}  // namespace

Status write_rtf_sheets(SheetExportRun& run) {
  std::string& out = run.out.buffer();
  out += "{\\rtf1\\ansi\\deff0\n";
  // Cleared and refilled for each row, so its storage is reused.
  std::vector<RtfCell> cells;
  for (std::size_t s = 0; s < run.sheets.size(); ++s) {
    const auto& sheet = run.sheets[s];
    if (s > 0) out += "\\par\\par\n";
    out += "\\b Sheet: ";
    append_rtf_text(out, sheet.name);
    out += "\\b0\\par\n";
    bool table_open = false;
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      table_open = true;
      cells.clear();
      for (std::size_t i = 0; i < row.row.cells.size(); ++i) {
        const nlohmann::json* style = export_row_cell_style(sheet, row, run.columns, i);
        cells.push_back({row.row.cells[i], style_text_is(style, "fontWeight", "bold"),
                         style_text_is(style, "fontStyle", "italic")});
      }
      append_rtf_row(out, cells);
      return run.out.flush_if_full();
    });
    if (!status) return status;
    // Ends the table, so what follows is a paragraph of its own.
    if (table_open) out += "\\pard\n";
  }
  out += "}\n";
  return run.out.flush_if_full();
}

}  // namespace qv
