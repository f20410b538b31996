/*
 * Classifies a path by its last bytes. ASCII capitals are folded to lower case one byte at a time,
 * without copying the path, and all other bytes are compared as they are.
 */
#include "reading/source_kind.h"

namespace qv {
namespace {

bool ends_with_lower(std::string_view path, std::string_view lower_suffix) {
  // Only the path's bytes are folded, so `lower_suffix` must already be lower case.
  if (path.size() < lower_suffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

}  // namespace

SourceKind source_kind_of(std::string_view path) {
  // No suffix tested here is shorter than 4 bytes, so ".csv" by itself still counts as comma text.
  if (path.size() < 4) return SourceKind::None;
  if (ends_with_lower(path, ".csv")) return SourceKind::CommaText;
  if (ends_with_lower(path, ".tsv") || ends_with_lower(path, ".txt")) return SourceKind::TabText;
  // ".xlsx" is tested before ".xls"; since the two end differently, only one can match.
  if (ends_with_lower(path, ".xlsx") || ends_with_lower(path, ".xls")) return SourceKind::Workbook;
  return SourceKind::None;
}

bool has_xlsx_extension(std::string_view path) { return ends_with_lower(path, ".xlsx"); }

}  // namespace qv
