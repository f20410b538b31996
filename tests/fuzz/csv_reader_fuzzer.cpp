// Feeds arbitrary bytes to the text-source reader as a CSV or TSV file and to
// the loader; neither may crash, hang or grow without bound.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "loading/stream_workbook.h"
#include "reading/read_source_rows.h"

namespace {

struct NullSink : qv::EventSink {
  void emit(std::string_view, std::string) override {}
};

const std::string& temp_file(bool tabs) {
  static const std::string csv = "/tmp/qv-fuzz-" + std::to_string(getpid()) + ".csv";
  static const std::string tsv = "/tmp/qv-fuzz-" + std::to_string(getpid()) + ".tsv";
  return tabs ? tsv : csv;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool tabs = size > 0 && (data[0] & 1);
  const std::string& path = temp_file(tabs);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::size_t rows = 0, width = 0;
  const qv::Status status = qv::read_source_rows(path, [&](std::string_view, const std::vector<qv::CellValue>& row) {
    if (rows == 0) width = row.size();
    if (row.size() != width) __builtin_trap();  // every record has the first record's field count
    ++rows;
    return qv::Status::ok();
  });
  (void)status;
  NullSink sink;
  (void)qv::stream_workbook(sink, path);
  return 0;
}
