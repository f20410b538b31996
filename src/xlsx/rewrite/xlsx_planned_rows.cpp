#include "xlsx/rewrite/xlsx_planned_rows.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/ordered_pieces.h"
#include "xlsx/rewrite/xlsx_row_text.h"

namespace qv::xlsx {

namespace {

// Plans of fewer rows are written on the calling thread alone; a stretch
// of a larger one holds at least this many rows.
constexpr std::size_t kRowsPerStretch = 16384;

// Where a stretch of rows goes: appended to `text`, which `spill` (when
// given) takes over and empties each time it holds a megabyte; each row's
// start is recorded in `starts` (when given) counted from `base`.
struct StretchOutput {
  std::string& text;
  std::vector<RowStart>* starts = nullptr;
  std::size_t base = 0;
  std::function<void(std::string& text)> spill;
};

// Appends the planned rows [first, last) to `out`.
bool write_stretch(const WorksheetEditor& editor, const std::vector<PlannedRow>& plan, std::size_t first,
                   std::size_t last, const ReferenceMoves& moves, std::string_view sheet, StretchOutput& out) {
  const ReferenceMoves none;
  RowTextMove moved, kept, sorted;
  moved.moves = &moves;
  moved.sheet = sheet;
  kept.moves = sorted.moves = &none;
  moved.shared_text = kept.shared_text = sorted.shared_text = [&editor](const std::string& group) {
    return editor.shared_formula(group);
  };
  std::string attributes;
  sorted.sorted = &attributes;
  std::size_t spilled = 0;
  auto started = [&](std::uint32_t row) {
    if (out.spill && out.text.size() >= (1u << 20)) {
      spilled += out.text.size();
      out.spill(out.text);
    }
    if (out.starts) out.starts->push_back({row, out.base + spilled + out.text.size()});
  };
  auto append = [&](RowTextMove& move, const PlannedRow& row, std::string_view text) {
    move.from = row.from;
    move.to = row.to;
    started(row.to);
    if (append_moved_row(out.text, text, move)) return true;
    if (out.starts) out.starts->pop_back();
    return false;
  };
  auto append_element = [&](std::uint32_t row) {
    started(row);
    out.text += "<" + editor.element_name("row") + " r=\"" + std::to_string(row) + "\"" + attributes + "/>";
  };
  for (std::size_t i = first; i < last; ++i) {
    const PlannedRow& row = plan[i];
    switch (row.kind) {
      case PlannedRow::Kind::Moved:
        if (!append(moved, row, editor.row_text(row.from))) return false;
        break;
      case PlannedRow::Kind::Kept:
        if (!append(kept, row, editor.row_text(row.from))) return false;
        break;
      case PlannedRow::Kind::Sorted: {
        // The rows are as read (none was edited yet): their elements are read from their text.
        const std::string_view text = editor.row_text(row.from);
        attributes = row_text_attributes(editor.row_text(row.to), false);
        if (row_text_hidden(text)) attributes += " hidden=\"1\"";
        if (!text.empty()) {
          if (!append(sorted, row, text)) return false;
        } else if (!attributes.empty()) {
          append_element(row.to);
        }
        break;
      }
      case PlannedRow::Kind::Formed:
        attributes = row.to > 1 ? editor.row_attributes(row.to - 1, false) : std::string();
        if (!attributes.empty()) append_element(row.to);
        break;
    }
  }
  return true;
}

}  // namespace

bool write_planned_rows(const WorksheetEditor& editor, const std::vector<PlannedRow>& plan, const ReferenceMoves& moves,
                        std::string_view sheet, MovedRows& out) {
  const std::size_t stretches = std::min(default_piece_workers(), std::max<std::size_t>(1, plan.size() / kRowsPerStretch));
  if (stretches <= 1) {
    // Room for the rows as read and a little more (longer addresses, row
    // elements given to sorted places), so that the text is not moved as it grows.
    out.text.reserve(out.text.size() + editor.rows_bytes() + editor.rows_bytes() / 8 + 4096);
    out.starts.reserve(out.starts.size() + plan.size());
    StretchOutput into{out.text, &out.starts, 0, {}};
    return write_stretch(editor, plan, 0, plan.size(), moves, sheet, into);
  }
  // The stretches are written twice on as many threads: once to learn how
  // long each one is and where its rows start, then into their places in
  // the text, so that the rows are held once, in one text.
  auto first_of = [&](std::size_t k) { return plan.size() * k / stretches; };
  std::vector<std::size_t> lengths(stretches, 0);
  std::vector<std::vector<RowStart>> starts(stretches);
  std::vector<char> sound(stretches, 0);
  run_on_threads(stretches, [&](std::size_t k) {
    std::string text;
    starts[k].reserve(first_of(k + 1) - first_of(k));
    StretchOutput into{text, &starts[k], 0, [&](std::string& full) {
      lengths[k] += full.size();
      full.clear();
    }};
    sound[k] = write_stretch(editor, plan, first_of(k), first_of(k + 1), moves, sheet, into) ? 1 : 0;
    lengths[k] += text.size();
  });
  if (std::find(sound.begin(), sound.end(), 0) != sound.end()) return false;
  const std::size_t begin = out.text.size();
  std::vector<std::size_t> bases(stretches, begin);
  for (std::size_t k = 1; k < stretches; ++k) bases[k] = bases[k - 1] + lengths[k - 1];
  out.text.resize(bases.back() + lengths.back());
  run_on_threads(stretches, [&](std::size_t k) {
    std::string text;
    std::size_t written = 0;
    auto place = [&](std::string& full) {
      std::memcpy(out.text.data() + bases[k] + written, full.data(), full.size());
      written += full.size();
      full.clear();
    };
    StretchOutput into{text, nullptr, 0, place};
    sound[k] = write_stretch(editor, plan, first_of(k), first_of(k + 1), moves, sheet, into) &&
               written + text.size() == lengths[k];
    if (sound[k]) place(text);
  });
  if (std::find(sound.begin(), sound.end(), 0) != sound.end()) return false;
  out.starts.reserve(out.starts.size() + plan.size());
  for (std::size_t k = 0; k < stretches; ++k) {
    for (const RowStart& start : starts[k]) out.starts.push_back({start.row, start.offset + bases[k]});
  }
  return true;
}

}  // namespace qv::xlsx
