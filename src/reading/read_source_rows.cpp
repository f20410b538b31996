/*
 * Sends each path to the text or workbook reader by the kind its extension gives, and adapts the
 * caller's handler to the shape that reader takes. The text reader takes a RowHandler, so the
 * filled and styled forms wrap the caller's handler in one that adds the record's size as its
 * filled count, or an empty style per cell. The workbook reader takes pointers to a
 * FilledRowHandler and a StyledRowHandler, so the plain form wraps its handler to drop the count.
 * A path of kind None gives success without calling the handler.
 */
#include "reading/read_source_rows.h"

#include "reading/source_kind.h"
#include "reading/text/read_text_source.h"
#include "reading/xlsx/read_workbook_source.h"

namespace qv {

// Blank rows count too: the leading ones plus the gaps before rows 1 to count-1. For example,
// leading_blanks 2, count 3 and gaps {0, 4, 1} give 2 + 3 + 4 + 1 = 10.
std::uint64_t RowPiece::rows_in_all() const {
  std::uint64_t all = leading_blanks + count;
  if (gaps != nullptr) {
    // (*gaps)[0] is never added, because the blanks before rows[0] are already in leading_blanks.
    for (std::size_t i = 1; i < count; ++i) all += (*gaps)[i];
  }
  return all;
}

Status read_source_rows(const std::string& path, const RowHandler& handler, const SourceReadOptions& options) {
  switch (source_kind_of(path)) {
    case SourceKind::None: return Status::ok();
    case SourceKind::CommaText: return read_text_source(path, ',', options.text_field, handler, options.text_plan);
    case SourceKind::TabText: return read_text_source(path, '\t', options.text_field, handler, options.text_plan);
    case SourceKind::Workbook: {
      // The workbook row already spans the used range, so the filled count is dropped.
      const FilledRowHandler rows = [&](std::string_view sheet, const std::vector<CellValue>& row, std::size_t) {
        return handler(sheet, row);
      };
      // Only the plain pointer is set, so the reader calls `rows`. The lambda only captures
      // `handler` by reference, which is fine because it is used only during this call.
      return read_workbook_source(path, options, &rows, nullptr);
    }
  }
  return Status::ok();
}

Status read_source_rows_filled(const std::string& path, const FilledRowHandler& handler,
                               const SourceReadOptions& options) {
  const SourceKind kind = source_kind_of(path);
  if (kind == SourceKind::Workbook) return read_workbook_source(path, options, &handler, nullptr);
  if (kind == SourceKind::None) return Status::ok();
  const RowHandler records = [&](std::string_view sheet, const std::vector<CellValue>& row) {
    // A text record fills every position it has, so its size is its filled count.
    return handler(sheet, row, row.size());
  };
  return read_text_source(path, kind == SourceKind::CommaText ? ',' : '\t', options.text_field, records,
                          options.text_plan);
}

Status read_source_pieces(const std::string& path, RowPieceHandler& handler, const SourceReadOptions& options) {
  const SourceKind kind = source_kind_of(path);
  // Workbooks go to the overload that takes the piece handler itself. Text sources also get
  // piece_rows, the size of the pieces read on the calling thread.
  if (kind == SourceKind::Workbook) return read_workbook_source(path, options, handler);
  if (kind == SourceKind::None) return Status::ok();
  return read_text_source(path, kind == SourceKind::CommaText ? ',' : '\t', options.text_field, handler,
                          options.piece_rows, options.text_plan);
}

Status read_source_rows_with_styles(const std::string& path, const StyledRowHandler& handler,
                                    const SourceReadOptions& options) {
  const SourceKind kind = source_kind_of(path);
  if (kind == SourceKind::Workbook) return read_workbook_source(path, options, nullptr, &handler);
  if (kind == SourceKind::None) return Status::ok();
  // Text sources have no styles: an empty one per cell.
  static const CellStyle empty_style;
  // Reused from record to record. Each call resizes it to the row's width, with every entry
  // pointing at the one static style, which outlives the reading.
  std::vector<const CellStyle*> styles;
  RowHandler plain = [&](std::string_view sheet, const std::vector<CellValue>& row) {
    styles.assign(row.size(), &empty_style);
    return handler(sheet, row, styles);
  };
  return read_text_source(path, kind == SourceKind::CommaText ? ',' : '\t', options.text_field, plain,
                          options.text_plan);
}

}  // namespace qv
