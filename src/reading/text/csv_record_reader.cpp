#include "reading/text/csv_record_reader.h"

#include <algorithm>
#include <cstring>

#include "core/utf8.h"

namespace qv {
namespace {

constexpr std::size_t kMaskBlock = 64;

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::string CsvRecordReader::text_of(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::Io: return failure.io_text;
    case Failure::Kind::UnequalLengths: return reader_texts::csv_unequal_lengths(failure.at, failure.first, failure.second);
    case Failure::Kind::InvalidUtf8: return reader_texts::csv_invalid_utf8(failure.at, failure.first, failure.second);
    case Failure::Kind::RecordTooLong: return reader_texts::csv_record_too_long(failure.at, failure.first);
    case Failure::Kind::TooManyFields: return reader_texts::csv_too_many_fields(failure.at, failure.first);
  }
  return failure.io_text;
}

Result<std::unique_ptr<CsvRecordReader>> CsvRecordReader::open(const std::string& path, char delimiter,
                                                               std::size_t block_size, const Start* resume) {
  auto bytes = FileBytes::open(path);
  if (!bytes) return bytes.status();
  if (resume != nullptr) {
    if (Status skipped = bytes.value()->skip_to(resume->byte); !skipped) return skipped;
  }
  return over_file(bytes.take(), delimiter, block_size, resume);
}

std::unique_ptr<CsvRecordReader> CsvRecordReader::over_file(std::unique_ptr<FileBytes> bytes, char delimiter,
                                                            std::size_t block_size, const Start* resume) {
  // A small file needs no larger block than itself (one byte more, so that
  // the first read already meets the end).
  const std::uint64_t size = bytes->size_when_opened();
  if (size != 0 && size < block_size) block_size = static_cast<std::size_t>(size) + 1;
  auto reader = std::unique_ptr<CsvRecordReader>(
      new CsvRecordReader(std::move(bytes), delimiter, std::max(block_size, kMaskBlock), resume ? *resume : Start{}));
  if (resume != nullptr) reader->at_file_start_ = false;
  return reader;
}

std::unique_ptr<CsvRecordReader> CsvRecordReader::over_bytes(const char* data, std::size_t size, char delimiter,
                                                             const Start& start) {
  auto reader = std::unique_ptr<CsvRecordReader>(new CsvRecordReader(nullptr, delimiter, 0, start));
  reader->block_ = reader->cursor_ = reader->counted_ = data;
  reader->end_ = data + size;
  reader->file_done_ = true;
  reader->at_file_start_ = false;
  reader->marks_ = MarkFinder(data, size, delimiter);
  return reader;
}

CsvRecordReader::CsvRecordReader(std::unique_ptr<FileBytes> bytes, char delimiter, std::size_t block_size,
                                 const Start& start)
    : bytes_(std::move(bytes)),
      delimiter_(delimiter),
      capacity_(block_size),
      storage_(block_size == 0 ? nullptr : new char[block_size + kMaskBlock]()),
      block_(storage_.get()),
      cursor_(block_),
      end_(block_),
      block_offset_(start.byte),
      counted_(block_),
      line_(start.line),
      after_cr_(start.after_cr),
      records_(start.record),
      expected_fields_(start.expected_fields) {}

bool CsvRecordReader::refill() {
  line_at(cursor_);
  const std::size_t keep = static_cast<std::size_t>(end_ - cursor_);
  char* const block = storage_.get();
  if (cursor_ != block_) std::memmove(block, cursor_, keep);
  block_offset_ += static_cast<std::uint64_t>(cursor_ - block_);
  cursor_ = counted_ = block_;
  end_ = block_ + keep;
  const std::size_t wanted = capacity_ - keep;
  auto got = bytes_->read(block + keep, wanted);
  if (!got) {
    Failure failure;
    failure.io_text = got.message();
    fail(std::move(failure));
    return false;
  }
  end_ += got.value();
  file_done_ = got.value() < wanted;
  marks_ = MarkFinder(block_, static_cast<std::size_t>(end_ - block_), delimiter_);
  if (at_file_start_) {
    at_file_start_ = false;
    if (end_ - block_ >= 3 && static_cast<unsigned char>(block_[0]) == 0xEF &&
        static_cast<unsigned char>(block_[1]) == 0xBB && static_cast<unsigned char>(block_[2]) == 0xBF) {
      cursor_ = counted_ = block_ + 3;
    }
  }
  return true;
}

std::uint64_t CsvRecordReader::line_at(const char* position) {
  line_ += count_line_breaks(counted_, position, after_cr_);
  counted_ = position;
  return line_;
}

void CsvRecordReader::copy(const char* begin, const char* end) {
  const auto size = static_cast<std::size_t>(end - begin);
  if (copies_.size() + size > copies_.capacity()) {
    // A record is refused once it is past kMaxRecordBytes, found at most a
    // check stride later: the copies never need more room than that. So the
    // room grows by doubling until it would pass half of that, then to that
    // at once, and the longest record allowed never costs twice its length
    // while it moves to a larger room.
    constexpr std::size_t kMostCopied = kMaxRecordBytes + kLimitCheckStride;
    std::size_t room = std::max(copies_.capacity() * 2, copies_.size() + size);
    if (room > kMaxRecordBytes / 2) room = std::max(kMostCopied, copies_.size() + size);
    copies_.reserve(room);
  }
  copies_.insert(copies_.end(), begin, end);
}

void CsvRecordReader::add_field(const char* begin, const char* end) {
  add_span({static_cast<std::size_t>(begin - block_), static_cast<std::size_t>(end - begin), false});
}

void CsvRecordReader::add_quoted_field(const char* content, const char* content_end, bool doubled_quotes,
                                       const char* tail, const char* tail_end) {
  if (!doubled_quotes && tail == tail_end) return add_field(content, content_end);
  const std::size_t begin = copies_.size();
  // Every quote in the content is the first of a doubled pair: keep it, drop its twin.
  for (const char* p = content; p < content_end;) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(content_end - p)));
    if (quote == nullptr) {
      copy(p, content_end);
      break;
    }
    copy(p, quote + 1);
    p = quote + 2;
  }
  copy(tail, tail_end);
  add_span({begin, copies_.size() - begin, true});
}

// Reads the record at cursor_ when the block holds all of it. NeedMore when
// the record may go on past end_ and the file has more.
CsvRecordReader::Parse CsvRecordReader::parse_buffered_record() {
  record_start_ = cursor_;
  start_.record = records_;
  start_.byte = block_offset_ + static_cast<std::uint64_t>(cursor_ - block_);
  start_line_known_ = false;
  const bool at_eof = file_done_;
  MarkFinder marks = marks_;  // a local copy, kept in registers while the record is walked
  const char* p = cursor_;
  for (;;) {  // p is where a field starts
    if (p == end_) {
      if (!at_eof) return Parse::NeedMore;
      add_field(p, p);
      cursor_ = p;
      marks_ = marks;
      return Parse::Complete;
    }
    const char* stop;
    if (*p == '"') {
      const char* content = p + 1;
      const char* quote = marks.next_quote(content);
      bool doubled = false;
      for (;;) {
        if (quote == end_) break;
        if (quote + 1 == end_) {
          if (!at_eof) return Parse::NeedMore;  // a closing quote or the first of a pair
          break;
        }
        if (quote[1] != '"') break;
        doubled = true;
        quote = marks.next_quote(quote + 2);
      }
      if (quote == end_) {
        if (!at_eof) return Parse::NeedMore;
        // An open quote at the end of the file closes the field there.
        add_quoted_field(content, end_, doubled, end_, end_);
        cursor_ = end_;
        marks_ = marks;
        return Parse::Complete;
      }
      // After the closing quote the field goes on, as it stands, up to a separator.
      stop = marks.next_separator(quote + 1);
      if (stop == end_ && !at_eof) return Parse::NeedMore;
      add_quoted_field(content, quote, doubled, quote + 1, stop);
    } else {
      stop = marks.next_separator(p);
      if (stop == end_ && !at_eof) return Parse::NeedMore;
      add_field(p, stop);
    }
    if (stop != end_ && *stop == delimiter_) {
      if (field_count_ > kMaxFields) {
        start_.line = line_at(record_start_);
        fail(Failure::Kind::TooManyFields, kMaxFields);
        return Parse::Failed;
      }
      p = stop + 1;
      continue;
    }
    cursor_ = stop;  // a line end (left for the next record to skip) or the end of the file
    marks_ = marks;
    return Parse::Complete;
  }
}

// The record at the start of a full block goes on past it: walk it byte-wise,
// copying its fields, reading block after block.
CsvRecordReader::Step CsvRecordReader::read_long_record() {
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
  start_.line = line_at(cursor_);
  start_line_known_ = true;
  record_start_ = nullptr;
  field_count_ = 0;
  copies_.clear();
  State state = State::FieldStart;
  std::size_t field_begin = 0;
  auto end_field = [&] {
    add_span({field_begin, copies_.size() - field_begin, true});
    field_begin = copies_.size();
  };
  const char delimiter = delimiter_;
  for (;;) {
    if (cursor_ == end_) {
      if (!file_done_ && !refill()) return Step::Failed;
      if (cursor_ == end_) {  // the end of the file ends the record, in whatever state
        if (copies_.size() > kMaxRecordBytes) return fail(Failure::Kind::RecordTooLong, kMaxRecordBytes);
        end_field();
        return finish_record(cursor_);
      }
    }
    // Walk up to the next multiple of the check stride, where the length is checked.
    const std::uint64_t offset = block_offset_ + static_cast<std::uint64_t>(cursor_ - block_);
    const std::uint64_t check_at = (offset / kLimitCheckStride + 1) * kLimitCheckStride;
    const bool reaches_check = static_cast<std::uint64_t>(end_ - cursor_) >= check_at - offset;
    const char* limit = reaches_check ? cursor_ + (check_at - offset) : end_;
    while (cursor_ != limit) {
      const char c = *cursor_;
      if (state == State::FieldStart) {
        if (c == '"') {
          state = State::Quoted;
          ++cursor_;
        } else {
          state = State::Unquoted;
        }
      } else if (state == State::Unquoted) {
        const char* run = cursor_;
        while (run != limit && *run != delimiter && !is_line_end(*run)) ++run;
        copy(cursor_, run);
        cursor_ = run;
        if (run == limit) break;
        if (*run != delimiter) {
          end_field();
          return finish_record(cursor_);
        }
        if (field_count_ >= kMaxFields) return fail(Failure::Kind::TooManyFields, kMaxFields);
        end_field();
        state = State::FieldStart;
        ++cursor_;
      } else if (state == State::Quoted) {
        const auto* quote = static_cast<const char*>(std::memchr(cursor_, '"', static_cast<std::size_t>(limit - cursor_)));
        const char* run = quote == nullptr ? limit : quote;
        copy(cursor_, run);
        cursor_ = run;
        if (run == limit) break;
        state = State::QuoteInQuoted;
        ++cursor_;
      } else {  // QuoteInQuoted: a doubled quote, or the closing one
        if (c == '"') {
          copy(cursor_, cursor_ + 1);  // the quote just seen
          state = State::Quoted;
          ++cursor_;
        } else {
          state = State::Unquoted;
        }
      }
    }
    if (reaches_check && copies_.size() > kMaxRecordBytes) {
      return fail(Failure::Kind::RecordTooLong, kMaxRecordBytes);
    }
  }
}

CsvRecordReader::Step CsvRecordReader::fail(Failure::Kind kind, std::size_t first, std::size_t second) {
  Failure failure;
  failure.kind = kind;
  failure.at = start_;
  failure.first = first;
  failure.second = second;
  return fail(std::move(failure));
}

CsvRecordReader::Step CsvRecordReader::fail(Failure failure) {
  failure_ = text_of(failure);
  failure_parts_ = std::move(failure);
  file_done_ = true;
  cursor_ = end_;
  return Step::Failed;
}

CsvRecordReader::Step CsvRecordReader::finish_record(const char* record_end) {
  start_.record = records_++;
  auto known_start = [&] {
    if (!start_line_known_) start_.line = line_at(record_start_);
    start_line_known_ = true;
  };
  if (expected_fields_ == 0) {
    expected_fields_ = field_count_;
  } else if (field_count_ != expected_fields_) {
    known_start();
    return fail(Failure::Kind::UnequalLengths, field_count_, expected_fields_);
  }
  if (record_start_ != nullptr && is_ascii(record_start_, record_end)) return Step::Record;
  for (std::size_t index = 0; index < field_count_; ++index) {
    const std::string_view text = field(index);
    const std::size_t valid = utf8_valid_prefix(text);
    if (valid != text.size()) {
      known_start();
      return fail(Failure::Kind::InvalidUtf8, index, valid);
    }
  }
  return Step::Record;
}

CsvRecordReader::Step CsvRecordReader::next() {
  field_count_ = 0;
  copies_.clear();
  if (!failure_.empty()) return Step::Failed;
  for (;;) {
    while (cursor_ != end_ && is_line_end(*cursor_)) ++cursor_;
    if (cursor_ == end_) {
      if (file_done_) return Step::End;
      if (!refill()) return Step::Failed;
      continue;
    }
    switch (parse_buffered_record()) {
      case Parse::Complete: return finish_record(cursor_);
      case Parse::Failed: return Step::Failed;
      case Parse::NeedMore: break;
    }
    field_count_ = 0;
    copies_.clear();
    if (cursor_ == block_ && end_ == block_ + capacity_) return read_long_record();
    if (!refill()) return Step::Failed;
  }
}

}  // namespace qv
