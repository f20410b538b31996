/*
 * Holds export rows per sheet as size-prefixed records in memory and spills a sheet to one shared
 * unnamed temporary file whenever the bytes held by all sheets pass the budget. An unsorted sheet
 * spills its bytes as they are and replays its regions, then memory, in add order. A sorted sheet
 * also keeps an entry per row with its key; each spill writes one run sorted by key, finish()
 * sorts the rows still in memory, and replay merges runs and memory through a priority queue, so
 * finish() must run before a sorted sheet is replayed.
 */
#include "export/appended_row_spool.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <string_view>

#include "export/grid_sort.h"

namespace qv {
namespace {

// A record: its body's size (u32), then the body: source row (u64), the
// counts of cells, styles and key units (u32 each), each cell as its size
// (u32) and bytes, the style numbers (u32 each), the key's UTF-16 units.
template <typename T>
void put(std::string& out, T value) {
  // Raw bytes in the machine's own order; take() reads them back the same way.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T take(std::string_view& in) {
  T value;
  // memcpy because a field inside a record need not be aligned for T.
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return value;
}

// Example: source row 7, cells "ab" and "", no styles and a one-unit key give a body of 8 + 12 + 6
// + 4 + 2 = 32 bytes, 36 with its size.
void encode(const SpooledRow& row, std::string& out) {
  const std::size_t start = out.size();
  // Zero for now: overwritten once the body's length is known.
  put<std::uint32_t>(out, 0);
  put<std::uint64_t>(out, row.source_row);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(row.cells.size()));
  put<std::uint32_t>(out, static_cast<std::uint32_t>(row.style_ids.size()));
  put<std::uint32_t>(out, static_cast<std::uint32_t>(row.sort_key.size()));
  for (const std::string& cell : row.cells) {
    put<std::uint32_t>(out, static_cast<std::uint32_t>(cell.size()));
    out += cell;
  }
  for (const std::uint32_t id : row.style_ids) put(out, id);
  out.append(reinterpret_cast<const char*>(row.sort_key.data()), row.sort_key.size() * sizeof(char16_t));
  const auto body = static_cast<std::uint32_t>(out.size() - start - sizeof(std::uint32_t));
  std::memcpy(out.data() + start, &body, sizeof body);
}

// `record` is one body as encode() wrote it.
void decode(std::string_view record, SpooledRow& row) {
  // The row is reused between calls, so resizing keeps the room its vectors already have.
  row.source_row = take<std::uint64_t>(record);
  const auto cells = take<std::uint32_t>(record);
  const auto styles = take<std::uint32_t>(record);
  const auto key_units = take<std::uint32_t>(record);
  row.cells.resize(cells);
  for (std::string& cell : row.cells) {
    const auto size = take<std::uint32_t>(record);
    cell.assign(record.data(), size);
    record.remove_prefix(size);
  }
  row.style_ids.resize(styles);
  for (std::uint32_t& id : row.style_ids) id = take<std::uint32_t>(record);
  row.sort_key.resize(key_units);
  std::memcpy(row.sort_key.data(), record.data(), key_units * sizeof(char16_t));
}

// The records of one region of the temporary file, read in order through a
// buffer of its own.
class RegionReader {
 public:
  // A region smaller than the buffer size gets a buffer no larger than itself.
  RegionReader(const TemporaryFile& file, std::uint64_t offset, std::uint64_t size, std::size_t buffer_size)
      : file_(&file), next_(offset), end_(offset + size),
        buffer_size_(static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer_size))) {}

  // The next record's body into `row`; false at the region's end.
  Result<bool> next(SpooledRow& row) {
    auto header = fill(sizeof(std::uint32_t));
    if (!header) return header.status();
    // A false fill here ends this region's records.
    if (!header.value()) return false;
    std::uint32_t body = 0;
    std::memcpy(&body, buffer_.data() + at_, sizeof body);
    at_ += sizeof body;
    auto whole = fill(body);
    if (!whole) return whole.status();
    // A size without its whole body means the region stops inside a record.
    if (!whole.value()) return Result<bool>::failure("I/O error: a spilled row ends early");
    decode(std::string_view(buffer_.data() + at_, body), row);
    at_ += body;
    return true;
  }

 private:
  // Makes `size` bytes available at at_; false when the region has none left.
  Result<bool> fill(std::size_t size) {
    if (buffer_.size() - at_ >= size) return true;
    // Consumed bytes are dropped first, so the buffer holds only the unread part.
    buffer_.erase(0, at_);
    at_ = 0;
    if (next_ == end_) {
      // Leftover bytes with nothing more to read are a record cut short.
      if (buffer_.empty()) return false;
      return Result<bool>::failure("I/O error: a spilled row ends early");
    }
    // At least a buffer's worth is read, or the whole record when that is larger.
    const std::size_t wanted = std::max(size, buffer_size_);
    while (buffer_.size() < size && next_ < end_) {
      const std::size_t kept = buffer_.size();
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - kept, end_ - next_));
      buffer_.resize(kept + chunk);
      auto got = file_->read_at(next_, buffer_.data() + kept, chunk);
      if (!got) return got.status();
      buffer_.resize(kept + got.value());
      // A read of nothing before end_ means the file holds less than the region recorded.
      if (got.value() == 0) return Result<bool>::failure("I/O error: a spilled row ends early");
      next_ += got.value();
    }
    return buffer_.size() >= size;
  }

  const TemporaryFile* file_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::size_t buffer_size_;
  std::string buffer_;
  std::size_t at_ = 0;
};

// Each record of `memory` in order.
Status replay_memory(const std::string& memory, SpooledRow& row, const SpooledRowHandler& handler) {
  std::string_view rest = memory;
  while (!rest.empty()) {
    const auto body = take<std::uint32_t>(rest);
    decode(rest.substr(0, body), row);
    rest.remove_prefix(body);
    if (Status handled = handler(row); !handled) return handled;
  }
  return Status::ok();
}

}  // namespace

std::size_t RowSpool::add_sheet(bool sorted, bool descending) {
  Sheet sheet;
  sheet.sorted = sorted;
  sheet.descending = descending;
  sheets_.push_back(std::move(sheet));
  return sheets_.size() - 1;
}

Status RowSpool::add(std::size_t number, const SpooledRow& row) {
  Sheet& sheet = sheets_[number];
  const std::size_t before = sheet.memory.size();
  encode(row, sheet.memory);
  std::size_t added = sheet.memory.size() - before;
  if (sheet.sorted) {
    sheet.entries.push_back(Entry{before, sheet.memory.size() - before, row.sort_key});
    // A sorted sheet also counts its entry and the key's copy against the budget.
    added += sizeof(Entry) + row.sort_key.size() * sizeof(char16_t);
  }
  ++sheet.rows;
  sheet.memory_bytes += added;
  held_ += added;
  if (held_ <= budget_) return Status::ok();
  // The sheet spilled is the one holding most, not necessarily the one just added to. Example: a
  // budget of 100 MB with sheets holding 70 and 31 MB sends the 70 MB sheet to the file.
  auto largest = std::max_element(sheets_.begin(), sheets_.end(),
                                  [](const Sheet& a, const Sheet& b) { return a.memory_bytes < b.memory_bytes; });
  return spill(*largest);
}

Status RowSpool::spill(Sheet& sheet) {
  if (sheet.memory.empty()) return Status::ok();
  Region region;
  if (!sheet.sorted) {
    auto at = file_.append(sheet.memory);
    if (!at) return at.status();
    // An unsorted sheet's records go out as one region in the order they were added.
    region = Region{at.value(), sheet.memory.size()};
  } else {
    // One sorted run, written in pieces so the copy stays small.
    const bool descending = sheet.descending;
    // Stable, so equal keys keep their add order within the run.
    std::stable_sort(sheet.entries.begin(), sheet.entries.end(),
                     [descending](const Entry& a, const Entry& b) { return sorts_before(a.key, b.key, descending); });
    constexpr std::size_t kPiece = 1u << 20;
    std::string piece;
    bool first = true;
    auto write_piece = [&]() -> Status {
      auto at = file_.append(piece);
      if (!at) return at.status();
      // The pieces of one spill follow each other in the file, so the region starts at the first.
      if (first) region.offset = at.value();
      first = false;
      region.size += piece.size();
      piece.clear();
      return Status::ok();
    };
    for (const Entry& entry : sheet.entries) {
      piece.append(sheet.memory, entry.offset, entry.size);
      if (piece.size() >= kPiece) {
        if (Status wrote = write_piece(); !wrote) return wrote;
      }
    }
    if (!piece.empty()) {
      if (Status wrote = write_piece(); !wrote) return wrote;
    }
    // Swapping with an empty vector gives its room back, which clear() would not.
    std::vector<Entry>().swap(sheet.entries);
  }
  sheet.spilled.push_back(region);
  std::string().swap(sheet.memory);
  // The sheet's whole share leaves held_, entries and keys included.
  held_ -= sheet.memory_bytes;
  sheet.memory_bytes = 0;
  return Status::ok();
}

// Each sorted sheet's in-memory rows become the merge's final source, which must already be in key
// order.
void RowSpool::finish() {
  for (Sheet& sheet : sheets_) {
    if (!sheet.sorted) continue;
    const bool descending = sheet.descending;
    std::stable_sort(sheet.entries.begin(), sheet.entries.end(),
                     [descending](const Entry& a, const Entry& b) { return sorts_before(a.key, b.key, descending); });
  }
}

// Unsorted sheets replay their regions in the order they were spilled, then memory, which holds
// the rows added after the last spill.
Status RowSpool::replay(std::size_t number, const SpooledRowHandler& handler) const {
  const Sheet& sheet = sheets_[number];
  if (sheet.sorted) return replay_merged(sheet, handler);
  SpooledRow row;
  for (const Region& region : sheet.spilled) {
    RegionReader reader(file_, region.offset, region.size, 1u << 20);
    for (;;) {
      auto got = reader.next(row);
      if (!got) return got.status();
      if (!got.value()) break;
      if (Status handled = handler(row); !handled) return handled;
    }
  }
  return replay_memory(sheet.memory, row, handler);
}

Status RowSpool::replay_merged(const Sheet& sheet, const SpooledRowHandler& handler) const {
  // Sources in the order their rows were added: the runs, then the rows
  // still in memory (already sorted by finish()).
  const std::size_t runs = sheet.spilled.size();
  // Example: a 64 MiB budget over 3 runs gives 16 MiB, clamped to 1 MiB; 1 MiB over 31 runs gives
  // 32 KiB, raised to 64 KiB.
  const std::size_t buffer_size = std::clamp<std::size_t>(budget_ / (runs + 1), 64u << 10, 1u << 20);
  std::vector<RegionReader> readers;
  readers.reserve(runs);
  for (const Region& region : sheet.spilled) readers.emplace_back(file_, region.offset, region.size, buffer_size);
  std::size_t next_entry = 0;

  // One head per source; slot `runs` is for the rows in memory.
  std::vector<SpooledRow> heads(runs + 1);
  auto advance = [&](std::size_t source) -> Result<bool> {
    if (source < runs) return readers[source].next(heads[source]);
    if (next_entry == sheet.entries.size()) return false;
    const Entry& entry = sheet.entries[next_entry++];
    // An entry spans the whole record, so its size prefix is skipped.
    decode(std::string_view(sheet.memory).substr(entry.offset + sizeof(std::uint32_t), entry.size - sizeof(std::uint32_t)),
           heads[source]);
    return true;
  };

  // The head that goes first on top; equal keys go by source number.
  const bool descending = sheet.descending;
  auto later = [&](std::size_t a, std::size_t b) {
    if (sorts_before(heads[a].sort_key, heads[b].sort_key, descending)) return false;
    if (sorts_before(heads[b].sort_key, heads[a].sort_key, descending)) return true;
    // Earlier runs hold rows added earlier and memory holds the latest, so settling ties by source
    // keeps equal keys in add order.
    return a > b;
  };
  // priority_queue puts on top the element its comparison ranks last, here the head that no other
  // goes before.
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> order(later);
  for (std::size_t source = 0; source <= runs; ++source) {
    auto got = advance(source);
    if (!got) return got.status();
    if (got.value()) order.push(source);
  }
  while (!order.empty()) {
    const std::size_t source = order.top();
    order.pop();
    // The handler sees the head before advance overwrites it with that source's next row.
    if (Status handled = handler(heads[source]); !handled) return handled;
    auto got = advance(source);
    if (!got) return got.status();
    if (got.value()) order.push(source);
  }
  return Status::ok();
}

}  // namespace qv
