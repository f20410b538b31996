#include <array>
#include <utility>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/markup_text.h"

namespace qv {
namespace {

// The style keys the batch writes, in the order their declarations appear.
constexpr std::array<std::pair<const char*, const char*>, 5> kStyleDeclarations = {{
    {"backgroundColor", "background-color"},
    {"color", "color"},
    {"fontWeight", "font-weight"},
    {"fontStyle", "font-style"},
    {"textAlign", "text-align"},
}};

// "background-color: #FF0000; font-weight: bold;" for the text values of the
// five keys (other keys and values of other kinds add nothing); empty when
// the entry is no object or sets none of them.
std::string batch_cell_css(const nlohmann::json& entry) {
  std::string css;
  if (!entry.is_object()) return css;
  for (const auto& [key, property] : kStyleDeclarations) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) continue;
    css += property;
    css += ": ";
    css += found->get_ref<const std::string&>();
    css += "; ";
  }
  if (!css.empty()) css.pop_back();  // the blank after the last semicolon
  return css;
}

}  // namespace

// A table fragment that declares its encoding: "<meta charset="utf-8">"
// (without it a reader that follows the HTML standard guesses a legacy
// encoding and garbles every letter past ASCII), "<table>", a "tr" per
// accepted row with a "td" per cell, "</table>". Style row n of the cell styles goes with the n-th row written
// (across all sources), entry p with its p-th cell. The style value is
// escaped for its attribute (& < > ") and the cell text as element content
// (& < >), so neither can add markup.
Status write_html_batch(BatchRun& run) {
  if (Status opened = run.out.write("<meta charset=\"utf-8\">\n<table>\n"); !opened) return opened;
  auto encode_row = [&run](std::string& out, std::uint64_t row_number, const BlockRow& row, BatchEncodeScratch&) {
    const std::vector<nlohmann::json>* styles =
        row_number < run.cell_styles.size() ? &run.cell_styles[row_number] : nullptr;
    out += "  <tr>\n";
    for (std::size_t p = 0; p < row.size(); ++p) {
      out += "    <td";
      if (styles != nullptr && p < styles->size()) {
        if (const std::string css = batch_cell_css((*styles)[p]); !css.empty()) {
          out += " style=\"";
          append_xml_attribute(out, css);
          out.push_back('"');
        }
      }
      out.push_back('>');
      append_cell_text(out, row[p], append_xml_text);
      out += "</td>\n";
    }
    out += "  </tr>\n";
  };
  BatchPassForm form;
  form.same_rows_from = run.cell_styles.size();  // the rows past the style rows have no style
  if (Status rows = run_batch_pass_encoded(run, encode_row, nullptr, form); !rows) return rows;
  return run.out.write("</table>\n");
}

}  // namespace qv
