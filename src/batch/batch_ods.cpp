#include <variant>

#include "batch/batch_formats.h"
#include "formats/ods_content.h"
#include "formats/ods_package.h"

namespace qv {
namespace {

void add_typed_cell(OdsContentBuilder& content, const CellValue& cell) {
  struct Add {
    OdsContentBuilder& content;
    void operator()(const CellNull&) const { content.add_text_cell(""); }
    void operator()(bool value) const { content.add_boolean_cell(value); }
    void operator()(std::int64_t value) const { content.add_number_cell(static_cast<double>(value)); }
    void operator()(double value) const { content.add_number_cell(value); }
    void operator()(const std::string& text) const { content.add_text_cell(text); }
  };
  std::visit(Add{content}, cell);
}

}  // namespace

// One table "Exported Data" for all sources: a table row per accepted row
// (an empty one for a row without cells), each cell of its own kind; a null
// cell is an empty text cell, so the cells after it keep their columns.
Status write_ods_batch(BatchRun& run) {
  OdsContentBuilder content;
  content.begin_table("Exported Data");
  auto write_ods_cells = [&](std::string_view, const std::vector<CellValue>& cells) {
    content.begin_row();
    for (const CellValue& cell : cells) add_typed_cell(content, cell);
    content.end_row();
    return Status::ok();
  };
  if (Status rows = run_batch_pass(run, write_ods_cells); !rows) return rows;
  content.end_table();
  // The content is compressed into the output piece by piece as it is packaged.
  OdsPackageWriter package([&run](std::string_view bytes) { return run.out.write(bytes); });
  if (Status begun = package.begin(); !begun) return begun;
  Status written = content.finish([&package](std::string_view xml) { return package.write_content(xml); });
  if (!written) return written;
  return package.finish();
}

}  // namespace qv
