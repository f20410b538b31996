#include "reading/text/csv_record_reader.h"

#include "core/utf8.h"

namespace qv {

Result<std::unique_ptr<CsvRecordReader>> CsvRecordReader::open(const std::string& path, char delimiter) {
  auto bytes = FileBytes::open(path);
  if (!bytes) return bytes.status();
  return std::unique_ptr<CsvRecordReader>(new CsvRecordReader(bytes.take(), delimiter));
}

CsvRecordReader::CsvRecordReader(std::unique_ptr<FileBytes> bytes, char delimiter)
    : bytes_(std::move(bytes)), delimiter_(delimiter) {}

bool CsvRecordReader::fill() {
  if (at_end_) return false;
  auto chunk = bytes_->next_chunk();
  if (!chunk) {
    failure_ = chunk.message();
    at_end_ = true;
    return false;
  }
  auto [data, size] = chunk.value();
  if (size == 0) {
    at_end_ = true;
    return false;
  }
  cursor_ = data;
  limit_ = data + size;
  if (at_file_start_) {
    at_file_start_ = false;
    // Skip a byte-order mark only when the whole of it is in the first chunk
    // (the first chunk of a regular file is never shorter than 3 bytes).
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
      cursor_ += 3;
      offset_ += 3;
    }
  }
  return true;
}

CsvRecordReader::Step CsvRecordReader::fail(std::string text) {
  failure_ = std::move(text);
  at_end_ = true;
  cursor_ = limit_ = nullptr;
  return Step::Failed;
}

CsvRecordReader::Step CsvRecordReader::finish_record() {
  field_ends_.push_back(data_.size());
  start_.record = records_++;
  if (start_.record == 0) {
    expected_fields_ = field_ends_.size();
  } else if (field_ends_.size() != expected_fields_) {
    return fail(reader_texts::csv_unequal_lengths(start_, field_ends_.size(), expected_fields_));
  }
  const std::size_t valid = utf8_valid_prefix(data_);
  if (valid != data_.size()) {
    std::size_t field = 0;
    while (field_ends_[field] <= valid) ++field;
    const std::size_t field_begin = field == 0 ? 0 : field_ends_[field - 1];
    return fail(reader_texts::csv_invalid_utf8(start_, field, valid - field_begin));
  }
  return Step::Record;
}

CsvRecordReader::Step CsvRecordReader::next() {
  data_.clear();
  field_ends_.clear();
  if (!failure_.empty()) return Step::Failed;

  enum class State { BeforeRecord, FieldStart, Unquoted, Quoted, QuoteInQuoted };
  State state = State::BeforeRecord;
  const char delimiter = delimiter_;

  for (;;) {
    if (cursor_ == limit_) {
      if (!fill()) {
        if (!failure_.empty()) return Step::Failed;
        if (state == State::BeforeRecord) return Step::End;
        return finish_record();  // the last record needs no line end; an open quote ends here too
      }
    }
    // Walk the chunk; plain bytes of a field are copied in runs.
    while (cursor_ != limit_) {
      const char c = *cursor_;
      switch (state) {
        case State::BeforeRecord:
          if (c == '\n' || c == '\r') {
            if (c == '\r' || !after_cr_) ++line_;
            after_cr_ = c == '\r';
            ++cursor_, ++offset_;
            continue;
          }
          start_.record = records_;
          start_.line = line_;
          start_.byte = offset_;
          state = State::FieldStart;
          continue;
        case State::FieldStart:
          after_cr_ = false;
          if (c == '"') {
            state = State::Quoted;
            ++cursor_, ++offset_;
            continue;
          }
          state = State::Unquoted;
          continue;
        case State::Unquoted: {
          const char* run = cursor_;
          while (run != limit_ && *run != delimiter && *run != '\n' && *run != '\r') ++run;
          data_.append(cursor_, run);
          offset_ += static_cast<std::uint64_t>(run - cursor_);
          cursor_ = run;
          if (run == limit_) break;
          if (*run == delimiter) {
            if (field_ends_.size() >= kMaxFields) return fail(reader_texts::csv_too_many_fields(start_, kMaxFields));
            field_ends_.push_back(data_.size());
            state = State::FieldStart;
            ++cursor_, ++offset_;
            continue;
          }
          // A line end closes the record; it is counted when the next record
          // skips it, so this record's own line stays its start line.
          return finish_record();
        }
        case State::Quoted: {
          const char* run = cursor_;
          while (run != limit_ && *run != '"' && *run != '\n' && *run != '\r') ++run;
          data_.append(cursor_, run);
          offset_ += static_cast<std::uint64_t>(run - cursor_);
          cursor_ = run;
          if (run == limit_) break;
          if (*run == '"') {
            state = State::QuoteInQuoted;
          } else {
            if (*run == '\r' || !after_cr_) ++line_;
            after_cr_ = *run == '\r';
            data_.push_back(*run);
          }
          if (*run != '\r') after_cr_ = false;
          ++cursor_, ++offset_;
          continue;
        }
        case State::QuoteInQuoted:
          if (c == '"') {
            data_.push_back('"');
            state = State::Quoted;
            ++cursor_, ++offset_;
            continue;
          }
          // Closing quote: what follows up to the delimiter belongs to the field as it stands.
          state = State::Unquoted;
          continue;
      }
      if (data_.size() > kMaxRecordBytes) return fail(reader_texts::csv_record_too_long(start_, kMaxRecordBytes));
    }
    if (data_.size() > kMaxRecordBytes) return fail(reader_texts::csv_record_too_long(start_, kMaxRecordBytes));
  }
}

}  // namespace qv
