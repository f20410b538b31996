#include "batch/batch_empty_columns.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

#include "reading/read_source_rows.h"

namespace qv {
namespace {

bool is_content(const CellValue& value) {
  if (is_null(value)) return false;
  const auto* text = std::get_if<std::string>(&value);
  return text == nullptr || !text->empty();
}

}  // namespace

void scan_source_columns(const std::vector<std::uint64_t>& columns, std::vector<bool>& flags,
                         const std::vector<CellValue>& row, std::size_t filled) {
  const std::size_t positions = columns.empty() ? row.size() : columns.size();
  if (flags.size() < positions) flags.resize(positions, false);
  const std::size_t content_end = std::min(filled, row.size());
  const std::size_t looked_at = columns.empty() ? content_end : positions;
  for (std::size_t i = 0; i < looked_at; ++i) {
    if (flags[i]) continue;
    const std::uint64_t index = columns.empty() ? i : columns[i];
    if (index < content_end && is_content(row[static_cast<std::size_t>(index)])) flags[i] = true;
  }
}

std::vector<std::uint64_t> columns_with_content(const std::vector<std::uint64_t>& columns,
                                                const std::vector<bool>& flags) {
  std::vector<std::uint64_t> kept;
  if (!columns.empty()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i < flags.size() && flags[i]) kept.push_back(columns[i]);
    }
  } else {
    bool every_flag_set = true;
    for (bool flag : flags) every_flag_set = every_flag_set && flag;
    if (every_flag_set) return kept;  // no flag, or all: every cell of each row
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i]) kept.push_back(i);
    }
  }
  if (kept.empty()) kept.push_back(std::numeric_limits<std::uint64_t>::max());
  return kept;
}

namespace {

// The flags of a piece, found on the reading worker that typed it.
struct PieceFlags final : RowPiece::Work {
  std::vector<bool> flags;
};

// Flags each piece's rows on the reading workers and joins the pieces'
// flags in order (a flag once set stays set, so the order changes nothing).
class ColumnScan final : public RowPieceHandler {
 public:
  explicit ColumnScan(const std::vector<std::uint64_t>& columns) : columns_(columns) {}

  void prepare(RowPiece& piece) override {
    if (!*piece.work) *piece.work = std::make_unique<PieceFlags>();
    std::vector<bool>& flags = static_cast<PieceFlags&>(**piece.work).flags;
    flags.clear();
    for (std::size_t i = 0; i < piece.count; ++i) {
      const std::vector<CellValue>& row = (*piece.rows)[i];
      scan_source_columns(columns_, flags, row, piece.filled != nullptr ? (*piece.filled)[i] : row.size());
    }
  }

  Status take(RowPiece& piece) override {
    // Rows without cells flag nothing, but widen the flags as their rows do.
    if (piece.leading_blanks > 0 || piece.gaps != nullptr) {
      scan_source_columns(columns_, flags, *piece.blank_row, 0);
    }
    if (piece.count == 0) return Status::ok();
    const std::vector<bool>& found = static_cast<const PieceFlags&>(**piece.work).flags;
    if (flags.size() < found.size()) flags.resize(found.size(), false);
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i]) flags[i] = true;
    }
    return Status::ok();
  }

  std::vector<bool> flags;

 private:
  const std::vector<std::uint64_t>& columns_;
};

}  // namespace

std::vector<std::uint64_t> scan_columns_with_content(const std::vector<std::string>& source_paths,
                                                     const std::vector<std::uint64_t>& columns,
                                                     const SourceReadOptions& read) {
  ColumnScan scan(columns);
  for (const std::string& path : source_paths) {
    // A source that cannot be read is skipped here, with what it flagged
    // before the failure; the format pass reports it.
    (void)read_source_pieces(path, scan, read);
  }
  return columns_with_content(columns, scan.flags);
}

}  // namespace qv
