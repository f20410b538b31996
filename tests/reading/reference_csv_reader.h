// The test oracle for the text reader: a byte-at-a-time reader of delimited
// text kept as the first reader was written (one state per byte, fields
// copied into one string), checking each field's UTF-8 on its own. The
// differential tests and the CSV fuzzer compare the production reader with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"
#include "reading/read_source_rows.h"
#include "reading/reader_texts.h"

namespace qv::testing {

class ReferenceCsvReader {
 public:
  // A record longer than this is refused rather than held in memory.
  static constexpr std::size_t kMaxRecordBytes = 256u * 1024 * 1024;
  // Each field becomes a cell value in memory, so a record of millions of
  // empty fields is refused too.
  static constexpr std::size_t kMaxFields = 1u << 20;

  enum class Step { Record, End, Failed };

  // Opens `path`; the failure is the system's text.
  ~ReferenceCsvReader();
  ReferenceCsvReader(const ReferenceCsvReader&) = delete;
  ReferenceCsvReader& operator=(const ReferenceCsvReader&) = delete;

  static Result<std::unique_ptr<ReferenceCsvReader>> open(const std::string& path, char delimiter);

  // Reads the next record. On Failed, failure_text() tells why; the reader
  // then stays failed.
  Step next();

  std::size_t field_count() const { return field_ends_.size(); }
  std::string_view field(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : field_ends_[index - 1];
    return std::string_view(data_).substr(begin, field_ends_[index] - begin);
  }
  const std::string& failure_text() const { return failure_; }

 private:
  ReferenceCsvReader(int fd, char delimiter);
  bool fill();            // false at the end of the file or on a read failure
  Step fail(std::string text);
  Step finish_record();

  int fd_ = -1;
  std::unique_ptr<char[]> chunk_;
  char delimiter_;
  const char* cursor_ = nullptr;
  const char* limit_ = nullptr;
  bool at_end_ = false;
  bool at_file_start_ = true;
  std::uint64_t offset_ = 0;         // absolute offset of *cursor_
  std::uint64_t line_ = 1;
  bool after_cr_ = false;            // the previous byte was a CR (a following LF ends no new line)
  std::uint64_t records_ = 0;
  std::size_t expected_fields_ = 0;
  reader_texts::RecordPosition start_;
  std::string data_;                 // the record's fields, one after another
  std::vector<std::size_t> field_ends_;
  std::string failure_;
};

// The typing of a field as the first reader did it, kept beside the oracle.
CellValue reference_field_to_json(std::string_view field);

// Every row of a delimited text file as the first reader and typing gave
// them, and the reading's outcome.
struct ReferenceRows {
  Status status;
  std::vector<std::vector<CellValue>> rows;
};
ReferenceRows reference_read_rows(const std::string& path, char delimiter, TextFieldConverter convert);

}  // namespace qv::testing
