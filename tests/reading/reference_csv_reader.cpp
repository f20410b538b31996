// Two mends over the first reader: a line feed after a carriage return and
// other bytes inside a quoted field counts as a line of its own, and each
// field is checked for valid UTF-8 on its own.
#include "reference_csv_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "core/utf8.h"
#include "reading/decimal_number.h"

namespace qv::testing {

namespace {
constexpr std::size_t kChunkSize = 64 * 1024;
}  // namespace

Result<std::unique_ptr<ReferenceCsvReader>> ReferenceCsvReader::open(const std::string& path, char delimiter) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::failure(reader_texts::io_error(errno));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Status::failure(reader_texts::io_error(EISDIR));
  }
  return std::unique_ptr<ReferenceCsvReader>(new ReferenceCsvReader(fd, delimiter));
}

ReferenceCsvReader::ReferenceCsvReader(int fd, char delimiter)
    : fd_(fd), chunk_(new char[kChunkSize]), delimiter_(delimiter) {}

ReferenceCsvReader::~ReferenceCsvReader() { ::close(fd_); }

bool ReferenceCsvReader::fill() {
  if (at_end_) return false;
  ssize_t got;
  do got = ::read(fd_, chunk_.get(), kChunkSize);
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    failure_ = reader_texts::io_error(errno);
    at_end_ = true;
    return false;
  }
  const char* data = chunk_.get();
  const std::size_t size = static_cast<std::size_t>(got);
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

ReferenceCsvReader::Step ReferenceCsvReader::fail(std::string text) {
  failure_ = std::move(text);
  at_end_ = true;
  cursor_ = limit_ = nullptr;
  return Step::Failed;
}

ReferenceCsvReader::Step ReferenceCsvReader::finish_record() {
  field_ends_.push_back(data_.size());
  start_.record = records_++;
  if (start_.record == 0) {
    expected_fields_ = field_ends_.size();
  } else if (field_ends_.size() != expected_fields_) {
    return fail(reader_texts::csv_unequal_lengths(start_, field_ends_.size(), expected_fields_));
  }
  // Each field on its own: a sequence cut by a delimiter is invalid in both halves.
  for (std::size_t field = 0; field < field_ends_.size(); ++field) {
    const std::string_view text = this->field(field);
    const std::size_t valid = utf8_valid_prefix(text);
    if (valid != text.size()) return fail(reader_texts::csv_invalid_utf8(start_, field, valid));
  }
  return Step::Record;
}

ReferenceCsvReader::Step ReferenceCsvReader::next() {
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
          if (run != cursor_) after_cr_ = false;  // a CR, other bytes, then an LF: two line breaks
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

CellValue reference_field_to_json(std::string_view field) {
  if (auto integer = parse_decimal_integer(field)) return *integer;
  if (auto number = parse_decimal_float(field); number && std::isfinite(*number)) return *number;
  return std::string(field);
}

ReferenceRows reference_read_rows(const std::string& path, char delimiter, TextFieldConverter convert) {
  ReferenceRows out;
  auto opened = ReferenceCsvReader::open(path, delimiter);
  if (!opened) {
    out.status = opened.status();
    return out;
  }
  ReferenceCsvReader& reader = *opened.value();
  for (;;) {
    switch (reader.next()) {
      case ReferenceCsvReader::Step::End: return out;
      case ReferenceCsvReader::Step::Failed: out.status = Status::failure(reader.failure_text()); return out;
      case ReferenceCsvReader::Step::Record: break;
    }
    std::vector<CellValue> row;
    for (std::size_t i = 0; i < reader.field_count(); ++i) row.push_back(convert(reader.field(i)));
    out.rows.push_back(std::move(row));
  }
}

}  // namespace qv::testing
