/*
 * Builds each column's Arrow buffers as SpoolBuffers that share one temporary file and one
 * per-buffer memory limit. SpoolBits packs bits into its buffer a byte at a time, and each
 * SpoolBuffer moves its memory tail into the file as a chunk once the limit is reached.
 * SpooledColumns::set first pads a column with nulls up to the given row, then appends the value
 * (or a zero placeholder) and its validity bit. finish pads every column to the row count and
 * writes out the partial bit bytes. spool_arrow_table feeds an in-memory table through the same
 * path with no budget.
 */
#include "formats/spooled_columns.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace qv {
namespace {

// No buffer holds less than this in memory before it spills, however many columns share the budget.
constexpr std::size_t kSmallestLimit = 4u << 10;
// A reader takes at least this much of a buffer at a time.
constexpr std::size_t kReadWindowBytes = 1u << 20;

// The value's own bytes in the machine's byte order; this is how 8-byte integers, floats and text
// end offsets are appended.
template <typename T>
std::string_view raw_bytes(const T& value) {
  return std::string_view(reinterpret_cast<const char*>(&value), sizeof(T));
}

}  // namespace

Status SpoolBuffer::spill_if_over(TemporaryFile& file, std::size_t limit) {
  // With limit 0 nothing spills. Otherwise a full tail becomes one chunk, whose buffer start is
  // spooled_ before the move.
  if (limit == 0 || tail_.size() < limit) return Status::ok();
  auto at = file.append(tail_);
  if (!at) return at.status();
  chunks_.push_back({spooled_, at.value(), tail_.size()});
  spooled_ += tail_.size();
  tail_.clear();
  return Status::ok();
}

Status SpoolBuffer::append(std::string_view bytes, TemporaryFile& file, std::size_t limit) {
  tail_.append(bytes);
  return spill_if_over(file, limit);
}

Status SpoolBuffer::append_repeated(char byte, std::uint64_t count, TemporaryFile& file, std::size_t limit) {
  while (count > 0) {
    // Each pass fills the tail only up to the limit and then spills, so a long run never builds up
    // in memory. For example, with limit 4096, a tail of 1000 and count 10000, the passes take
    // 3096, 4096 and 2808 bytes, and the last 2808 stay in the tail.
    const std::size_t room = limit == 0 ? count : std::max<std::size_t>(1, limit - std::min(limit, tail_.size()));
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    tail_.append(take, byte);
    count -= take;
    if (Status spilled = spill_if_over(file, limit); !spilled) return spilled;
  }
  return Status::ok();
}

Status SpoolBuffer::read(const TemporaryFile& file, std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  std::size_t done = 0;
  // The first chunk that ends after `offset`.
  auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                [](std::uint64_t at, const Chunk& c) { return at < c.start + c.size; });
  // Each pass copies from one chunk: the first is entered at within, and each later one from its
  // start.
  while (done < size && chunk != chunks_.end()) {
    const std::uint64_t at = offset + done;
    const std::uint64_t within = at - chunk->start;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, chunk->size - within));
    std::size_t got = 0;
    while (got < take) {
      auto read = file.read_at(chunk->file_offset + within + got, out.data() + done + got, take - got);
      if (!read) return read.status();
      if (read.value() == 0) return Status::failure("I/O error: the temporary file ended early");
      got += read.value();
    }
    done += take;
    ++chunk;
  }
  if (done < size) {
    // Whatever the chunks did not cover comes from the tail, which begins at buffer offset
    // spooled_.
    const std::uint64_t within = offset + done - spooled_;
    if (within + (size - done) > tail_.size()) return Status::failure("I/O error: a read past a buffer's end");
    std::memcpy(out.data() + done, tail_.data() + within, size - done);
  }
  return Status::ok();
}

Result<std::string_view> SpoolReader::take(std::size_t size) {
  // The refill keeps the unread bytes and reads max(size - kept, kReadWindowBytes) more, limited
  // to what the buffer has left; this invalidates earlier views.
  if (at_ + size > window_.size()) {
    const std::uint64_t left = buffer_.size() - next_;
    const std::size_t kept = window_.size() - at_;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(size - kept, kReadWindowBytes)));
    std::string more;
    if (Status read = buffer_.read(file_, next_, want, more); !read) return read;
    window_.erase(0, at_);
    window_ += more;
    at_ = 0;
    next_ += want;
    if (size > window_.size()) return Status::failure("I/O error: a spooled buffer ended early");
  }
  const std::string_view bytes(window_.data() + at_, size);
  at_ += size;
  return bytes;
}

Status SpoolBits::add(bool bit, TemporaryFile& file, std::size_t limit) {
  // The bit lands at position count_ % 8 of the pending byte, least significant first, so bits 1,
  // 0, 1 give pending_ 0b101.
  if (bit) pending_ = static_cast<std::uint8_t>(pending_ | (1u << (count_ % 8)));
  ++count_;
  // Only the eighth bit writes the byte out; a partial byte waits in pending_ until close.
  if (count_ % 8 != 0) return Status::ok();
  const char byte = static_cast<char>(pending_);
  pending_ = 0;
  return bytes_.append(std::string_view(&byte, 1), file, limit);
}

Status SpoolBits::add_zeros(std::uint64_t count, TemporaryFile& file, std::size_t limit) {
  // Fills the partial byte bit by bit, writes whole zero bytes in bulk, then adds the rest singly.
  // For example, 20 zeros after 5 bits take 3 single bits, 2 whole bytes and 1 more bit.
  while (count > 0 && count_ % 8 != 0) {
    if (Status added = add(false, file, limit); !added) return added;
    --count;
  }
  if (Status whole = bytes_.append_repeated('\0', count / 8, file, limit); !whole) return whole;
  // append_repeated bypasses add, so the count is advanced here by the bits those bytes hold.
  count_ += count / 8 * 8;
  for (std::uint64_t i = 0; i < count % 8; ++i) {
    if (Status added = add(false, file, limit); !added) return added;
  }
  return Status::ok();
}

Status SpoolBits::close(TemporaryFile& file, std::size_t limit) {
  // A count that is a multiple of 8 leaves no partial byte. Otherwise the pending bits go out with
  // their unused high bits zero.
  if (count_ % 8 == 0) return Status::ok();
  const char byte = static_cast<char>(pending_);
  pending_ = 0;
  return bytes_.append(std::string_view(&byte, 1), file, limit);
}

SpooledColumns::SpooledColumns(std::vector<ColumnarField> fields, ValueText value_text, std::size_t memory_budget)
    : fields_(std::move(fields)), columns_(fields_.size()), value_text_(value_text) {
  // Counts the buffers that grow: validity and values for Int64, Float64 and Boolean columns, and
  // also text ends for Utf8; Null columns have none. The budget is split among them, with no share
  // below kSmallestLimit, so 64 MiB over 10 buffers gives 6710886 bytes each.
  std::size_t buffers = 0;
  for (const ColumnarField& field : fields_) {
    if (field.type == ArrowType::Utf8) buffers += 3;
    else if (field.type != ArrowType::Null) buffers += 2;
  }
  limit_ = memory_budget == 0 ? 0 : std::max(kSmallestLimit, memory_budget / std::max<std::size_t>(1, buffers));
}

const SpoolBuffer& SpooledColumns::values(std::size_t column) const {
  const Column& c = columns_[column];
  // Boolean values are the packed bits, Utf8 values are the text bytes, and Int64 and Float64 use
  // the 8-byte buffer; a Null column gets its empty fixed buffer.
  switch (fields_[column].type) {
    case ArrowType::Boolean: return c.booleans.bytes();
    case ArrowType::Utf8: return c.data;
    default: return c.fixed;
  }
}

Status SpooledColumns::pad_to(Column& column, ArrowType type, std::uint64_t row) {
  // Lays down rows [column.rows, row) as nulls, giving every buffer one entry per row; a row
  // already reached adds nothing.
  if (row <= column.rows) return Status::ok();
  const std::uint64_t nulls = row - column.rows;
  if (Status pad = column.validity.add_zeros(nulls, file_, limit_); !pad) return pad;
  Status padded;
  switch (type) {
    case ArrowType::Int64:
    case ArrowType::Float64: padded = column.fixed.append_repeated('\0', nulls * 8, file_, limit_); break;
    case ArrowType::Boolean: padded = column.booleans.add_zeros(nulls, file_, limit_); break;
    case ArrowType::Utf8: {
      // A null text is empty, so its end offset repeats the current end; a row's text then spans
      // from the previous row's end to its own.
      const std::int64_t end = static_cast<std::int64_t>(column.data.size());
      // The loop stops at the first failed append and returns that status.
      for (std::uint64_t i = 0; i < nulls && padded; ++i) padded = column.ends.append(raw_bytes(end), file_, limit_);
      break;
    }
    case ArrowType::Null: break;
  }
  column.rows = row;
  return padded;
}

Status SpooledColumns::set(std::size_t index, std::uint64_t row, const CellValue& value) {
  const ArrowType type = fields_[index].type;
  // Nothing is written for a null now; the gap is filled in bulk by the next pad_to, from a later
  // set or from finish.
  if (type == ArrowType::Null || is_null(value)) return Status::ok();  // nulls are laid down later
  Column& column = columns_[index];
  if (Status padded = pad_to(column, type, row); !padded) return padded;
  Status stored;
  bool has_value = true;
  switch (type) {
    case ArrowType::Int64:
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        stored = column.fixed.append(raw_bytes(*integer), file_, limit_);
      } else {
        // A non-integer keeps an 8-byte zero slot with a clear validity bit, so the row reads as
        // null.
        has_value = false;
        stored = column.fixed.append(raw_bytes(std::int64_t{0}), file_, limit_);
      }
      break;
    case ArrowType::Float64: {
      double number = 0;
      // An integer widens to double. Any other kind stores 0.0 and counts as null.
      if (const auto* real = std::get_if<double>(&value)) number = *real;
      else if (const auto* integer = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*integer);
      else has_value = false;
      stored = column.fixed.append(raw_bytes(number), file_, limit_);
      break;
    }
    case ArrowType::Boolean: {
      const auto* flag = std::get_if<bool>(&value);
      has_value = flag != nullptr;
      // A non-bool value stores a 0 bit and counts as null.
      stored = column.booleans.add(flag != nullptr && *flag, file_, limit_);
      break;
    }
    case ArrowType::Utf8: {
      if (const auto* text = std::get_if<std::string>(&value)) {
        stored = column.data.append(*text, file_, limit_);
      } else {
        // Other kinds are turned to text through value_text_, with text_ reused as scratch space,
        // so a Utf8 column that meets non-text values needs a value_text.
        value_text_(value, text_);
        stored = column.data.append(text_, file_, limit_);
      }
      const std::int64_t end = static_cast<std::int64_t>(column.data.size());
      // The end offset is the data size after this text, and it is appended only if the text was
      // stored.
      if (stored) stored = column.ends.append(raw_bytes(end), file_, limit_);
      break;
    }
    case ArrowType::Null: break;
  }
  if (!stored) return stored;
  // The validity bit and the value count follow only a stored value.
  if (Status flagged = column.validity.add(has_value, file_, limit_); !flagged) return flagged;
  if (has_value) ++column.values;
  // rows moves past this row, which becomes the starting point of the next pad_to.
  column.rows = row + 1;
  return Status::ok();
}

Status SpooledColumns::finish(std::uint64_t row_count) {
  // row_count_ also feeds null_count, which counts every row without a value as null.
  row_count_ = row_count;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const ArrowType type = fields_[i].type;
    if (type == ArrowType::Null) continue;
    Column& column = columns_[i];
    if (Status padded = pad_to(column, type, row_count); !padded) return padded;
    if (Status closed = column.validity.close(file_, limit_); !closed) return closed;
    // This writes each column's last partial validity and boolean byte. A column that is not
    // Boolean has no boolean bits, so its close adds nothing.
    if (Status closed = column.booleans.close(file_, limit_); !closed) return closed;
  }
  return Status::ok();
}

Result<SpooledColumns> spool_arrow_table(const ArrowTable& table) {
  std::vector<ColumnarField> fields;
  fields.reserve(table.columns.size());
  for (const ArrowColumn& column : table.columns) fields.push_back({column.name, column.type});
  // With no budget and no value_text, everything stays in memory; Utf8 columns here only ever
  // receive strings, so they never need a conversion.
  SpooledColumns spooled(std::move(fields), nullptr, 0);
  CellValue value;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const ArrowColumn& column = table.columns[c];
    if (column.type == ArrowType::Null) continue;
    for (std::uint64_t row = 0; row < table.row_count; ++row) {
      // Invalid rows are skipped; they become nulls when the next valid row or finish pads the
      // column.
      if (!column.is_valid(row)) continue;
      switch (column.type) {
        case ArrowType::Utf8: assign_cell_value<std::string>(value, column.texts[row]); break;
        case ArrowType::Int64: value = column.integers[row]; break;
        case ArrowType::Float64: value = column.floats[row]; break;
        // Each boolean element is read as true when it is nonzero.
        case ArrowType::Boolean: value = column.booleans[row] != 0; break;
        case ArrowType::Null: break;
      }
      if (Status set = spooled.set(c, row, value); !set) return set;
    }
  }
  if (Status finished = spooled.finish(table.row_count); !finished) return finished;
  return spooled;
}

}  // namespace qv
