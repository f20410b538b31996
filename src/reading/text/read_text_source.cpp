#include "reading/text/read_text_source.h"

#include "reading/text/csv_record_reader.h"

namespace qv {

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        const RowHandler& handler) {
  auto opened = CsvRecordReader::open(path, delimiter);
  if (!opened) return opened.status();
  CsvRecordReader& reader = *opened.value();
  std::vector<CellValue> row;
  for (;;) {
    switch (reader.next()) {
      case CsvRecordReader::Step::End: return Status::ok();
      case CsvRecordReader::Step::Failed: return Status::failure(reader.failure_text());
      case CsvRecordReader::Step::Record: break;
    }
    row.clear();
    row.reserve(reader.field_count());
    for (std::size_t i = 0; i < reader.field_count(); ++i) row.push_back(convert(reader.field(i)));
    if (Status status = handler("Data", row); !status) return status;
  }
}

}  // namespace qv
