#include "reading/xlsx/cell_log_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/temporary_file.h"
#include "reading/reader_texts.h"

namespace qv {
namespace {

// Runs merged at a time; more runs are merged in rounds into longer runs.
constexpr std::size_t kMergeWidth = 64;
// The least a run's reader reads at a time, and the least a stretch holds.
constexpr std::size_t kLeastRead = 4u << 10;
// Sorted records are gathered this far before they go to the temporary file.
constexpr std::size_t kMostGathered = 1u << 20;
// A stretch is read whole into memory: it stays far below its offsets' range.
constexpr std::size_t kMostStretch = 1u << 30;

// Rows before columns; a row's format (column 0) before its cells.
std::uint64_t position_of(const LoggedCell& record) { return (std::uint64_t(record.row) << 16) | record.column; }

// A record of a stretch: its place in the sheet and in the stretch's bytes.
struct Entry {
  std::uint64_t position;
  std::uint32_t offset;
  std::uint32_t size;
};

// A stretch of the temporary file holding one sorted run.
struct Region {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

Status log_damaged() { return Status::failure(reader_texts::workbook_io_error(EIO)); }

// Reads bytes [offset, offset + size) of `file` into the end of `out`.
Status read_fully(const TemporaryFile& file, std::uint64_t offset, std::size_t size, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + size);
  std::size_t got = 0;
  while (got < size) {
    auto read = file.read_at(offset + got, out.data() + start + got, size - got);
    if (!read) return read.status();
    if (read.value() == 0) return log_damaged();
    got += read.value();
  }
  return Status::ok();
}

// Appends runs of records, each record with its whole position, to a temporary file.
class RunWriter {
 public:
  RunWriter(TemporaryFile& file, std::size_t gathered) : file_(file), gathered_(gathered) {}

  void begin() { start_ = written_ + bytes_.size(); }
  // False once writing failed (the failure is in `status`).
  bool add(std::string_view positioned_record) {
    bytes_.append(positioned_record);
    return bytes_.size() < gathered_ || flush();
  }
  bool add(std::string_view record, std::uint32_t row, std::uint32_t column) {
    append_positioned_record(bytes_, record, row, column);
    return bytes_.size() < gathered_ || flush();
  }
  // Ends the run begun last and adds it to `runs`.
  bool end(std::vector<Region>& runs) {
    if (!flush()) return false;
    runs.push_back({start_, written_ - start_});
    return true;
  }

  Status status;

 private:
  bool flush() {
    if (!status) return false;
    if (bytes_.empty()) return true;
    auto appended = file_.append(bytes_);
    if (!appended) {
      status = appended.status();
      return false;
    }
    written_ += bytes_.size();
    bytes_.clear();
    return true;
  }

  TemporaryFile& file_;
  std::size_t gathered_;
  std::string bytes_;
  std::uint64_t written_ = 0, start_ = 0;
};

// Reads the records of one run in order, a buffer at a time.
class RunCursor {
 public:
  RunCursor(const TemporaryFile& file, const Region& region, std::size_t read_size, const SharedStrings& strings)
      : file_(file), region_(region), read_size_(read_size), strings_(strings) {}

  // Moves to the run's next record; false at its end or on a failure (`status`).
  bool advance() {
    for (;;) {
      LogDecoder decoder(buffer_, strings_);
      decoder.seek(at_, 0, 0);
      if (decoder.next(record_)) {
        raw_ = std::string_view(buffer_).substr(at_, decoder.offset() - at_);
        at_ = decoder.offset();
        return true;
      }
      // What is left of the buffer is a record cut short by the last read, or nothing.
      if (read_ == region_.size) {
        if (at_ != buffer_.size()) status = log_damaged();
        return false;
      }
      buffer_.erase(0, at_);
      at_ = 0;
      // A record longer than a read is read in reads as long as it has come to.
      const std::size_t size =
          static_cast<std::size_t>(std::min<std::uint64_t>(std::max(read_size_, buffer_.size()), region_.size - read_));
      status = read_fully(file_, region_.offset + read_, size, buffer_);
      if (!status) return false;
      read_ += size;
    }
  }

  const LoggedCell& record() const { return record_; }
  std::string_view raw() const { return raw_; }
  std::uint64_t position() const { return position_of(record_); }

  Status status;

 private:
  const TemporaryFile& file_;
  Region region_;
  std::size_t read_size_;
  const SharedStrings& strings_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::uint64_t read_ = 0;  // bytes of the region read into the buffer so far
  LoggedCell record_;
  std::string_view raw_;
};

// Merges `runs` in position order, at one position the records of runs
// earlier in the list first; `emit` takes each record in turn and stops the
// merge by answering false.
template <typename Emit>
Status merge_runs(const TemporaryFile& file, const Region* runs, std::size_t count, std::size_t read_size,
                  const SharedStrings& strings, Emit emit) {
  std::vector<std::unique_ptr<RunCursor>> cursors;
  std::vector<std::size_t> heap;
  for (std::size_t i = 0; i < count; ++i) {
    cursors.push_back(std::make_unique<RunCursor>(file, runs[i], read_size, strings));
    if (cursors.back()->advance()) heap.push_back(i);
    else if (!cursors.back()->status) return cursors.back()->status;
  }
  // The heap's front is the least (position, run).
  auto after = [&](std::size_t a, std::size_t b) {
    const std::uint64_t pa = cursors[a]->position(), pb = cursors[b]->position();
    return pa != pb ? pa > pb : a > b;
  };
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    RunCursor& cursor = *cursors[heap.back()];
    if (!emit(cursor)) return Status::ok();
    if (cursor.advance()) {
      std::push_heap(heap.begin(), heap.end(), after);
    } else {
      if (!cursor.status) return cursor.status;
      heap.pop_back();
    }
  }
  return Status::ok();
}

}  // namespace

Status for_each_logged_cell_in_order(const CellLog& log, const SharedStrings& strings, std::size_t memory_limit,
                                     const LoggedCellHandler& take) {
  const std::uint64_t total = log.size();
  // Half of the memory for a stretch's bytes, half for its entries.
  const std::size_t stretch_bytes = std::clamp<std::size_t>(memory_limit / 2, kLeastRead, kMostStretch);
  const std::size_t most_entries = std::max<std::size_t>(stretch_bytes / sizeof(Entry), 1);
  const std::size_t gathered = std::clamp<std::size_t>(memory_limit / 4, kLeastRead, kMostGathered);

  TemporaryFile file;
  RunWriter writer(file, gathered);
  std::vector<Region> runs;
  std::string bytes;
  std::vector<Entry> entries;
  std::uint64_t at = 0;
  std::uint32_t row = 0, column = 0;  // where the last record taken sits: the next may be written relative to it
  while (at < total) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(stretch_bytes, total - at));
    std::size_t used = 0;
    std::uint32_t last_row = row, last_column = column;
    for (;;) {
      bytes.clear();
      if (Status read = log.read_at(at, want, bytes); !read) return read;
      LogDecoder decoder(bytes, strings);
      decoder.seek(0, row, column);
      entries.clear();
      LoggedCell record;
      while (entries.size() < most_entries) {
        const std::size_t offset = decoder.offset();
        if (!decoder.next(record)) break;
        entries.push_back({position_of(record), static_cast<std::uint32_t>(offset),
                           static_cast<std::uint32_t>(decoder.offset() - offset)});
        used = decoder.offset();
        last_row = record.row;
        last_column = record.column;
      }
      if (!entries.empty()) break;
      // A record longer than a stretch: the stretch grows to hold it.
      if (want == total - at || want >= kMostStretch) return log_damaged();
      want = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(want) * 2, total - at));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.position != b.position ? a.position < b.position : a.offset < b.offset;
    });
    LogDecoder decoder(bytes, strings);
    LoggedCell record;
    auto record_at = [&](const Entry& entry) {
      // A record may be written relative to the one left of it: the place is known.
      decoder.seek(entry.offset, static_cast<std::uint32_t>(entry.position >> 16),
                   static_cast<std::uint32_t>(entry.position & 0xFFFF) - 1);
      decoder.next(record);
    };
    if (at == 0 && used == total) {
      // The whole log in one stretch: sorted in memory, no run written.
      for (const Entry& entry : entries) {
        record_at(entry);
        if (!take(record)) break;
      }
      return Status::ok();
    }
    writer.begin();
    for (const Entry& entry : entries) {
      if (!writer.add(std::string_view(bytes).substr(entry.offset, entry.size),
                      static_cast<std::uint32_t>(entry.position >> 16),
                      static_cast<std::uint32_t>(entry.position & 0xFFFF))) {
        return writer.status;
      }
    }
    if (!writer.end(runs)) return writer.status;
    at += used;
    row = last_row;
    column = last_column;
  }
  bytes = std::string();
  entries = std::vector<Entry>();

  // Rounds of merges until few enough runs are left to merge into the rows.
  while (runs.size() > kMergeWidth) {
    TemporaryFile merged_file;
    RunWriter merged_writer(merged_file, gathered);
    std::vector<Region> merged;
    const std::size_t read_size = std::max(kLeastRead, memory_limit / kMergeWidth);
    for (std::size_t first = 0; first < runs.size(); first += kMergeWidth) {
      merged_writer.begin();
      const std::size_t count = std::min(kMergeWidth, runs.size() - first);
      Status status = merge_runs(file, runs.data() + first, count, read_size, strings,
                                 [&](const RunCursor& cursor) { return merged_writer.add(cursor.raw()); });
      if (!status) return status;
      if (!merged_writer.end(merged)) return merged_writer.status;
    }
    file = std::move(merged_file);
    runs = std::move(merged);
  }
  const std::size_t read_size = std::max(kLeastRead, memory_limit / std::max<std::size_t>(runs.size(), 1));
  return merge_runs(file, runs.data(), runs.size(), read_size, strings,
                    [&](const RunCursor& cursor) { return take(cursor.record()); });
}

}  // namespace qv
