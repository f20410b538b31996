#include "reading/read_source_rows.h"

namespace qv {

Status read_source_rows(const std::string&, const RowHandler&, const SourceReadOptions&) {
  return Status::failure("Reading source files is not built yet");
}

Status read_source_rows_with_styles(const std::string&, const StyledRowHandler&, const SourceReadOptions&) {
  return Status::failure("Reading source files is not built yet");
}

}  // namespace qv
