// Splits delimited text into records of fields (RFC 4180 quoting: a doubled
// quote inside a quoted field is one quote; quoted fields hold delimiters and
// line breaks). Records end at LF, CR or CRLF; empty lines form no record; a
// UTF-8 byte-order mark at the start is skipped; nothing is trimmed. Every
// record must have as many fields as the first, and each field must be valid
// UTF-8.
//
// The file is read in large blocks; quotes and separators are found 64 bytes
// at a time and a field is handed out as a view into the block, copied only
// when it must be rewritten (doubled quotes, text after a closing quote). A
// record longer than the block is read by the byte-wise walk and copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/reader_texts.h"
#include "reading/text/block_masks.h"
#include "reading/text/file_bytes.h"

namespace qv {

class CsvRecordReader {
 public:
  // A record longer than this is refused rather than held in memory (checked
  // where the file offset is a multiple of kLimitCheckStride, and at the end).
  static constexpr std::size_t kMaxRecordBytes = 256u * 1024 * 1024;
  static constexpr std::size_t kLimitCheckStride = 64 * 1024;
  // Each field becomes a cell value in memory, so a record of millions of
  // empty fields is refused too.
  static constexpr std::size_t kMaxFields = 1u << 20;
  static constexpr std::size_t kDefaultBlockSize = 1u << 20;

  enum class Step { Record, End, Failed };

  // Where reading starts: the record's number, its byte offset in the file,
  // its line, whether the byte before it was a CR, and the field count every
  // record must have (0: the first record read sets it).
  struct Start {
    std::uint64_t record = 0;
    std::uint64_t byte = 0;
    std::uint64_t line = 1;
    bool after_cr = false;
    std::size_t expected_fields = 0;
  };

  // A failure in parts, so that a reader of one piece of a file can have its
  // record and line moved to where the piece lies in the file.
  struct Failure {
    enum class Kind { Io, UnequalLengths, InvalidUtf8, RecordTooLong, TooManyFields };
    Kind kind = Kind::Io;
    reader_texts::RecordPosition at;
    std::size_t first = 0;   // the record's fields, the field, or the limit
    std::size_t second = 0;  // the expected fields, or the invalid byte in the field
    std::string io_text;
  };
  static std::string text_of(const Failure& failure);

  // Opens `path`; the failure is the system's text. `block_size` is the read
  // block (tests make it small to put records across block ends). With
  // `resume`, reading starts at its byte, with no byte-order mark looked for.
  static Result<std::unique_ptr<CsvRecordReader>> open(const std::string& path, char delimiter,
                                                       std::size_t block_size = kDefaultBlockSize,
                                                       const Start* resume = nullptr);

  // The same over a file already open, read from where it stands.
  static std::unique_ptr<CsvRecordReader> over_file(std::unique_ptr<FileBytes> bytes, char delimiter,
                                                    std::size_t block_size = kDefaultBlockSize,
                                                    const Start* resume = nullptr);

  // Reads the records of [data, data + size), whose end is taken as the end
  // of the file; the 64 bytes after it must be readable. The bytes must stay
  // for the reader's life.
  static std::unique_ptr<CsvRecordReader> over_bytes(const char* data, std::size_t size, char delimiter,
                                                     const Start& start);

  // Reads the next record. On Failed, failure_text() tells why; the reader
  // then stays failed. The fields stay valid until the next call.
  Step next();

  std::size_t field_count() const { return field_count_; }
  std::string_view field(std::size_t index) const {
    const FieldSpan& span = fields_[index];
    return std::string_view((span.copied ? copies_.data() : block_) + span.begin, span.size);
  }
  const std::string& failure_text() const { return failure_; }
  const Failure& failure() const { return failure_parts_; }

 private:
  // Where a field's bytes are: in the block, or in copies_.
  struct FieldSpan {
    std::size_t begin;
    std::size_t size;
    bool copied;
  };
  enum class Parse { Complete, NeedMore, Failed };

  CsvRecordReader(std::unique_ptr<FileBytes> bytes, char delimiter, std::size_t block_size, const Start& start);
  bool refill();  // keeps [cursor_, end_), reads on; false on a read failure
  Parse parse_buffered_record();
  Step read_long_record();
  void copy(const char* begin, const char* end);  // appends to copies_
  void add_field(const char* begin, const char* end);
  void add_quoted_field(const char* content, const char* content_end, bool doubled_quotes, const char* tail,
                        const char* tail_end);
  void add_span(FieldSpan span) {
    if (field_count_ == fields_.size()) fields_.resize(fields_.size() * 2 + 16);
    fields_[field_count_++] = span;
  }
  std::uint64_t line_at(const char* position);  // counts the line breaks up to `position`
  Step fail(Failure failure);
  Step fail(Failure::Kind kind, std::size_t first, std::size_t second = 0);
  Step finish_record(const char* record_end);

  std::unique_ptr<FileBytes> bytes_;
  char delimiter_;
  std::size_t capacity_;
  std::unique_ptr<char[]> storage_;  // the block, with room to read a whole mask block past its end
  const char* block_;                // storage_, or the bytes read over
  const char* cursor_;
  const char* end_;                  // end of the bytes read
  bool file_done_ = false;           // end_ is the end of the file
  bool at_file_start_ = true;
  std::uint64_t block_offset_ = 0;   // file offset of block_[0]

  MarkFinder marks_;  // over [block_, end_)

  // Lines are counted up to counted_ and only when needed: before bytes leave
  // the block, and for an error's position.
  const char* counted_;
  std::uint64_t line_ = 1;
  bool after_cr_ = false;

  std::uint64_t records_ = 0;
  std::size_t expected_fields_ = 0;
  reader_texts::RecordPosition start_;
  const char* record_start_ = nullptr;  // in the block, while the record is there
  bool start_line_known_ = false;
  std::vector<FieldSpan> fields_;  // the first field_count_ are the record's
  std::size_t field_count_ = 0;
  std::vector<char> copies_;
  std::string failure_;
  Failure failure_parts_;
};

}  // namespace qv
