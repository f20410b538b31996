// Splits delimited text into records of fields (RFC 4180 quoting: a doubled
// quote inside a quoted field is one quote; quoted fields hold delimiters and
// line breaks). Records end at LF, CR or CRLF; empty lines form no record; a
// UTF-8 byte-order mark at the start is skipped; nothing is trimmed. Every
// record must have as many fields as the first and be valid UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/reader_texts.h"
#include "reading/text/file_bytes.h"

namespace qv {

class CsvRecordReader {
 public:
  // A record longer than this is refused rather than held in memory.
  static constexpr std::size_t kMaxRecordBytes = 256u * 1024 * 1024;
  // Each field becomes a cell value in memory, so a record of millions of
  // empty fields is refused too.
  static constexpr std::size_t kMaxFields = 1u << 20;

  enum class Step { Record, End, Failed };

  // Opens `path`; the failure is the system's text.
  static Result<std::unique_ptr<CsvRecordReader>> open(const std::string& path, char delimiter);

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
  CsvRecordReader(std::unique_ptr<FileBytes> bytes, char delimiter);
  bool fill();            // false at the end of the file or on a read failure
  Step fail(std::string text);
  Step finish_record();

  std::unique_ptr<FileBytes> bytes_;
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

}  // namespace qv
