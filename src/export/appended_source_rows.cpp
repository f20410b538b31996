#include "export/appended_source_rows.h"

namespace qv {

AppendedSourceRows::AppendedSourceRows(std::optional<std::string> source_path, bool with_styles)
    : source_path_(std::move(source_path)), with_styles_(with_styles) {}

Status AppendedSourceRows::for_each(std::string_view, const AppendedRowHandler&) const {
  // Filled in once the source reader is in place.
  return Status::ok();
}

}  // namespace qv
