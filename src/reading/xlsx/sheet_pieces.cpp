#include "reading/xlsx/sheet_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "core/helper_threads.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_rows_fast_path.h"

namespace qv {
namespace {

// The rows of sheetData sit this deep: inside the worksheet and sheetData elements.
constexpr std::size_t kRowDepth = 2;
// Input without a "<row" this long is cut anyway; that piece is then parsed here.
constexpr std::size_t kMaxPieceFactor = 8;

// A helper's cells of one piece, kept until they are replayed into the sink
// in order: the record of a sink that takes no records of its own.
class RecordedCells : public PieceRecord {
 public:
  RecordedCells(const SharedStrings& strings, SheetCellSink& sink) : strings_(strings), sink_(sink) {}

  // Column formats sit before sheetData; a handler that meets one inside a
  // piece marks the piece as not readable on its own, so they are not kept.
  void column_style(std::uint32_t, std::uint32_t, std::uint32_t) override {}
  void row_style(std::uint32_t row, std::uint32_t xf) override {
    if (row >= wanted_before_) return;
    Event event;
    event.flags = kRowStyle;
    event.row = row;
    event.style = xf;
    events_.push_back(event);
  }
  void cell(const ScannedCell& cell) override {
    if (cell.row >= wanted_before_) {
      if (cell.value.kind != WorkbookCellKind::Empty) values_.include(cell.row, cell.column);
      return;
    }
    Event event;
    event.row = cell.row;
    event.column = cell.column;
    event.kind = cell.value.kind;
    event.flags = cell.value.boolean ? kTrue : 0;
    if (cell.style) {
      event.flags |= kHasStyle;
      event.style = *cell.style;
    }
    // A cell holds an integer or a number, never both.
    if (cell.value.kind == WorkbookCellKind::Integer) event.number_bits = static_cast<std::uint64_t>(cell.value.integer);
    else std::memcpy(&event.number_bits, &cell.value.number, 8);
    if (cell.shared_index) {
      event.flags |= kShared;  // looked up again in the table
      event.text = *cell.shared_index;
    } else if (!cell.value.text.empty()) {
      event.text = static_cast<std::uint32_t>(texts_.size());
      event.text_size = static_cast<std::uint32_t>(cell.value.text.size());
      texts_.append(cell.value.text);
    }
    events_.push_back(event);
  }

  void start(std::uint32_t row) override {
    events_.clear();
    texts_.clear();
    values_ = UsedRange{};
    wanted_before_ = row;
  }
  std::uint32_t wanted_before() const override { return wanted_before_; }
  std::uint32_t cells_wanted_before_row() const override { return wanted_before_; }
  void values_within(const UsedRange& box) override {
    if (box.empty) return;
    values_.include(box.first_row, box.first_column);
    values_.include(box.last_row, box.last_column);
  }

  void hand_on() override {
    SheetCellSink& sink = sink_;
    ScannedCell cell;
    for (const Event& event : events_) {
      if (event.flags & kRowStyle) {
        sink.row_style(event.row, event.style);
        continue;
      }
      cell.row = event.row;
      cell.column = event.column;
      cell.style = (event.flags & kHasStyle) ? std::optional<std::uint32_t>(event.style) : std::nullopt;
      WorkbookCell& value = cell.value;
      value = WorkbookCell{};
      value.kind = event.kind;
      value.boolean = (event.flags & kTrue) != 0;
      if (event.kind == WorkbookCellKind::Integer) value.integer = static_cast<std::int64_t>(event.number_bits);
      else std::memcpy(&value.number, &event.number_bits, 8);
      if (event.flags & kShared) {
        cell.shared_index = event.text;
        value.text = strings_.at(event.text).value_or("");
      } else {
        cell.shared_index.reset();
        value.text = std::string_view(texts_.data() + event.text, event.text_size);
      }
      sink.cell(cell);
    }
    if (!values_.empty) sink.values_within(values_);
  }

 private:
  static constexpr std::uint8_t kRowStyle = 1, kHasStyle = 2, kShared = 4, kTrue = 8;
  struct Event {
    std::uint32_t row = 0, column = 0, style = 0;
    std::uint32_t text = 0, text_size = 0;  // offset in texts_, or the shared string's index
    std::uint8_t flags = 0;
    WorkbookCellKind kind = WorkbookCellKind::Empty;
    std::uint64_t number_bits = 0;  // the integer, or the bits of the number
  };
  const SharedStrings& strings_;
  SheetCellSink& sink_;
  std::vector<Event> events_;
  std::string texts_;
  std::uint32_t wanted_before_ = UINT32_MAX;
  UsedRange values_;
};

// Drops the lines of `data` from every cache. The thread that copies bytes
// out of an inflated block is the last to read them; the inflater writes the
// block again soon after, and a write to a line no other core's cache holds
// costs it less (a tenth of the inflating time, measured), so the copy lets
// the lines go at once.
#if defined(__x86_64__)
bool has_clflushopt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & (1u << 23)) != 0;
}

__attribute__((target("clflushopt"))) void let_lines_go(const char* data, std::size_t size) {
  static const bool supported = has_clflushopt();
  if (!supported) return;
  const auto first = reinterpret_cast<std::uintptr_t>(data) & ~std::uintptr_t{63};
  const auto end = reinterpret_cast<std::uintptr_t>(data + size);
  for (std::uintptr_t line = first; line < end; line += 64) __builtin_ia32_clflushopt(reinterpret_cast<void*>(line));
}
#else
void let_lines_go(const char*, std::size_t) {}
#endif

// The bytes of a piece as stretches of inflated blocks, each kept readable
// by its hold, until they are copied out in one go.
class HeldBytes {
 public:
  void add(const char* data, std::size_t size, const std::shared_ptr<const void>& hold) {
    if (size == 0) return;
    spans_.push_back({data, size, hold});
    size_ += size;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool ends_with(std::string_view tail) const {
    if (tail.size() > size_) return false;
    std::size_t matched = 0;  // from the end
    for (auto span = spans_.rbegin(); matched < tail.size(); ++span) {
      const std::size_t n = std::min(span->size, tail.size() - matched);
      if (std::string_view(span->data + span->size - n, n) != tail.substr(tail.size() - matched - n, n)) return false;
      matched += n;
    }
    return true;
  }
  // Keeps bytes [0, at); the others go to `rest` (emptied first).
  void split(std::size_t at, HeldBytes& rest) {
    rest.clear();
    std::size_t offset = 0, i = 0;
    while (i < spans_.size() && offset + spans_[i].size <= at) offset += spans_[i++].size;
    if (i < spans_.size()) {
      Span& first = spans_[i];
      const std::size_t kept = at - offset;
      rest.add(first.data + kept, first.size - kept, first.hold);
      for (std::size_t j = i + 1; j < spans_.size(); ++j) rest.add(spans_[j].data, spans_[j].size, spans_[j].hold);
      first.size = kept;
      spans_.resize(kept > 0 ? i + 1 : i);
    }
    size_ = at;
  }
  // Copies the bytes into `out` and lets the blocks go.
  void take(std::string& out) {
    out.clear();
    out.reserve(size_);
    for (const Span& span : spans_) {
      out.append(span.data, span.size);
      let_lines_go(span.data, span.size);
    }
    clear();
  }
  void clear() {
    spans_.clear();
    size_ = 0;
  }

 private:
  struct Span {
    const char* data;
    std::size_t size;
    std::shared_ptr<const void> hold;
  };
  std::vector<Span> spans_;
  std::size_t size_ = 0;
};

struct Piece {
  HeldBytes held;     // the piece's bytes until they are copied into `bytes`
  std::string bytes;
  bool ahead = false;            // given to a helper
  bool followed_by_tag = false;  // the next piece starts with '<'
  // Set by the helper: whether the piece parsed on its own from between two
  // rows to between two rows, without a failure and without relying on
  // what came before it.
  bool done = false;
  bool usable = false;
  std::unique_ptr<PieceRecord> cells;  // kept with its memory for later pieces
  SheetRowsPosition position;          // where the piece's rows leave off

  Piece(const SharedStrings& strings, SheetCellSink& sink) : cells(sink.new_piece_record()) {
    if (!cells) cells = std::make_unique<RecordedCells>(strings, sink);
  }
};

// Helper threads parsing pieces as they are given.
class PieceParsers {
 public:
  PieceParsers(unsigned threads, std::string_view part, const SharedStrings& strings, const StylesTable& styles,
               const std::atomic<std::uint32_t>& wanted_before)
      : part_(part), strings_(strings), styles_(styles), wanted_before_(wanted_before),
        threads_(threads, [this](Piece& piece) { parse(piece); }) {}

  void give(Piece& piece) { threads_.give(piece); }
  void wait(Piece& piece) { threads_.wait(piece); }

 private:
  void parse(Piece& piece) const {
    piece.held.take(piece.bytes);
    const std::uint32_t wanted_before = wanted_before_.load(std::memory_order_relaxed);
    piece.cells->start(wanted_before);
    if (piece.followed_by_tag) {
      if (auto position = read_sheet_rows_fast(piece.bytes, strings_, styles_, *piece.cells)) {
        piece.position = *position;
        piece.usable = true;
        return;
      }
      piece.cells->start(wanted_before);  // declined: the tokenizer reads it from the start
    }
    SheetHandler handler(std::string(part_), strings_, styles_, *piece.cells);
    handler.start_between_rows();
    FastXmlScanner scanner(part_, handler);
    scanner.start_inside(kRowDepth);
    bool parsed = scanner.feed(piece.bytes.data(), piece.bytes.size());
    if (parsed && piece.followed_by_tag) scanner.end_text();
    piece.usable = parsed && scanner.between_tokens(kRowDepth) && handler.between_rows() &&
                   !handler.relied_on_earlier_rows() && handler.failure.empty();
    piece.position = handler.position();
  }

  std::string_view part_;
  const SharedStrings& strings_;
  const StylesTable& styles_;
  const std::atomic<std::uint32_t>& wanted_before_;  // the sink's row, as last seen
  HelperThreads<Piece> threads_;                     // stopped first
};

unsigned helper_threads(unsigned asked) {
  if (asked > 0) return asked;
  // The inflater and this thread take a core each.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 6u);
}

}  // namespace

FastScanOutcome scan_sheet_in_pieces(std::string_view part_name, const XmlBlockSource& next_block,
                                     const SharedStrings& strings, const StylesTable& styles, SheetCellSink& sink,
                                     const SheetPieceOptions& options) {
  SheetHandler handler(std::string(part_name), strings, styles, sink);
  FastXmlScanner scanner(part_name, handler);
  const std::size_t piece_bytes = std::max<std::size_t>(options.piece_bytes, 1);
  const unsigned threads = helper_threads(options.threads);
  const std::size_t max_in_flight = threads + 2;

  std::deque<std::unique_ptr<Piece>> in_flight;
  std::vector<std::unique_ptr<Piece>> spare;  // handed on, kept with their memory for later pieces
  std::atomic<std::uint32_t> wanted_before{sink.cells_wanted_before_row()};
  PieceParsers parsers(threads, part_name, strings, styles, wanted_before);  // stopped before the pieces go

  // Hands the oldest piece's cells on, or parses it here; false once the parse stopped.
  auto hand_on_oldest = [&]() {
    Piece& piece = *in_flight.front();
    if (piece.ahead) parsers.wait(piece);
    if (!piece.bytes.empty() && piece.bytes[0] == '<') scanner.end_text();
    bool going;
    // A piece may keep cells only as a box from a row the sink has reached by now.
    if (piece.ahead && piece.usable && scanner.between_tokens(kRowDepth) && handler.between_rows() &&
        sink.cells_wanted_before_row() <= piece.cells->wanted_before()) {
      piece.cells->hand_on();
      handler.continue_after(piece.position);
      scanner.skip(piece.bytes.data(), piece.bytes.size());
      going = true;
    } else {
      going = scanner.feed(piece.bytes.data(), piece.bytes.size());
    }
    wanted_before.store(sink.cells_wanted_before_row(), std::memory_order_relaxed);
    spare.push_back(std::move(in_flight.front()));
    in_flight.pop_front();
    return going;
  };

  // The piece being gathered, as stretches of inflated blocks: the helper
  // that parses a piece copies its bytes, so this thread copies none.
  HeldBytes building, rest;
  bool first = true, going = true;
  Status read_failure;
  auto cut = [&](std::size_t at, bool followed_by_tag, bool ahead) {
    std::unique_ptr<Piece> piece;
    if (spare.empty()) {
      piece = std::make_unique<Piece>(strings, sink);
    } else {
      piece = std::move(spare.back());
      spare.pop_back();
    }
    building.split(at, rest);
    std::swap(piece->held, building);
    std::swap(building, rest);
    piece->followed_by_tag = followed_by_tag;
    piece->ahead = ahead && !first;
    piece->done = piece->usable = false;
    first = false;
    // A piece parsed here lets its blocks go at once, so that they cannot all be held.
    if (!piece->ahead) piece->held.take(piece->bytes);
    in_flight.push_back(std::move(piece));
    if (in_flight.back()->ahead) parsers.give(*in_flight.back());
    while (going && in_flight.size() >= max_in_flight) going = hand_on_oldest();
  };
  constexpr std::string_view kRowTag = "<row";
  const std::size_t max_piece = kMaxPieceFactor * piece_bytes;
  while (going) {
    auto block = next_block();
    if (!block) {
      read_failure = block.status();
      break;
    }
    auto [data, size] = block.value();
    if (size == 0) break;
    std::shared_ptr<const void> hold = options.hold_block ? options.hold_block() : nullptr;
    if (!hold) {
      // A source whose blocks cannot be kept: the block is kept as a copy.
      auto copy = std::make_shared<const std::string>(data, size);
      data = copy->data();
      hold = std::move(copy);
    }
    std::size_t used = 0;
    while (going && used < size) {
      const char* rest_of_block = data + used;
      const std::size_t left = size - used;
      if (building.size() < piece_bytes) {
        const std::size_t take = std::min(left, piece_bytes - building.size());
        building.add(rest_of_block, take, hold);
        used += take;
        continue;
      }
      // A tag begun in the piece's last bytes and ended in this block.
      std::size_t split = 0;
      for (std::size_t k = 1; k < kRowTag.size() && split == 0; ++k) {
        if (building.size() >= piece_bytes + k && left >= kRowTag.size() - k &&
            building.ends_with(kRowTag.substr(0, k)) &&
            std::string_view(rest_of_block, kRowTag.size() - k) == kRowTag.substr(k)) {
          split = k;
        }
      }
      if (split > 0) {
        cut(building.size() - split, true, true);
        continue;
      }
      const void* tag = memmem(rest_of_block, left, kRowTag.data(), kRowTag.size());
      const std::size_t before =
          tag != nullptr ? static_cast<std::size_t>(static_cast<const char*>(tag) - rest_of_block) : left;
      if (building.size() + before >= max_piece) {
        // No row starts in all that: the piece ends at its largest size.
        const std::size_t take = max_piece - std::min(max_piece, building.size());
        building.add(rest_of_block, take, hold);
        used += take;
        cut(building.size(), false, false);
        continue;
      }
      building.add(rest_of_block, before, hold);
      used += before;
      if (tag != nullptr) cut(building.size(), true, true);
    }
  }
  while (going && !in_flight.empty()) going = hand_on_oldest();
  if (going && !building.empty()) {
    std::string last;
    building.take(last);
    going = scanner.feed(last.data(), last.size());
  }

  FastScanOutcome outcome;
  if (!scanner.status().is_ok()) outcome.status = scanner.status();
  else if (!read_failure.is_ok()) outcome.status = read_failure;
  else if (!scanner.needs_full_parser()) outcome.status = scanner.finish();
  outcome.needs_full_parser = scanner.needs_full_parser();
  return outcome;
}

}  // namespace qv
