#include "loading/stream_workbook.h"

namespace qv {

Status stream_workbook(EventSink&, const std::string&) {
  return Status::failure("Reading workbooks is not built yet");
}

}  // namespace qv
