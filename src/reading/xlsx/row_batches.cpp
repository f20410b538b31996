#include "reading/xlsx/row_batches.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "reading/xlsx/cell_log_sort.h"
#include "core/helper_threads.h"

namespace qv {
namespace {

// A batch holds at most RowAssembly::batch_cells cells (rows times the
// range's width) when it can be cut there, and reads about this many bytes of
// the log. Batches are kept small so that the few in flight reuse memory
// already touched.
constexpr std::uint64_t kBatchBytes = 1u << 20;
// Rows built elsewhere come in whole segments: a segment may hold this many cells.
constexpr std::size_t kSegmentCells = 64u << 10;
// Below this the log is read on the calling thread alone.
constexpr std::uint64_t kParallelLogBytes = 1u << 20;
// A segment starts at most this many rows after the one before (see cell_log_records.cpp).
constexpr std::uint64_t kRowsPerSegment = 64;

// Rows built from records, in order; a row appears once. The rows past
// `count` are kept from the batch's earlier use, so that their memory is reused.
struct RowBatch {
  std::vector<std::uint32_t> numbers;
  std::vector<std::vector<CellValue>> values;
  std::vector<std::vector<const CellStyle*>> styles;
  // Per row, the positions from its start that records reached; the rest
  // are the empty cell, set but not looked at again by the callback.
  std::vector<std::size_t> filled_to;
  std::size_t count = 0;
  std::size_t filled = 0;  // values of the last row set so far, from its start
  bool past_range = false;  // a record lay below the range: nothing after it matters
  Status status;            // the log could not be read
  // For a piece handler: the rows without records between rows (gaps[i]
  // before row i), whether there are any, whether the handler has prepared
  // the batch, and the handler's own work.
  std::vector<std::uint64_t> gaps;
  bool has_gaps = false;
  bool prepared = false;
  std::unique_ptr<RowPiece::Work> work;
  std::exception_ptr error;  // what the preparation on a helper thread threw
};

// Puts records into the rows of a batch.
class RowBuilder {
 public:
  RowBuilder(const UsedRange& range, const RowAssembly& assembly, const ColumnStyles& column_styles)
      : range_(range),
        assembly_(assembly),
        width_(range.last_column - range.first_column + 1),
        json_in_place_(assembly.convert == workbook_cell_to_json) {
    empty_values_.assign(width_, assembly.convert(WorkbookCell{}));
    if (assembly.with_styles) {
      column_defaults_.assign(width_, &assembly.styles.style(0));
      for (const auto& [span, xf] : column_styles) {
        for (std::uint32_t c = std::max(span.first, range.first_column); c <= std::min(span.second, range.last_column);
             ++c) {
          column_defaults_[c - range.first_column] = &assembly.styles.style(xf);
        }
      }
    }
  }

  enum class Added { Taken, Full, PastRange };

  // Records come in (row, column) order; a record that would open row
  // `max_rows` + 1 of the batch is not taken.
  [[gnu::noinline]] Added add(const LoggedCell& record, RowBatch& batch, std::size_t max_rows) const {
    return place(record, batch, max_rows);
  }

  // Decodes `bytes` (starting at a segment) into `batch` from empty.
  void build(std::string_view bytes, RowBatch& batch) const {
    batch.count = 0;
    batch.prepared = false;
    batch.past_range = false;
    LogDecoder decoder(bytes, assembly_.strings);
    LoggedCell record;
    while (decoder.next(record)) {
      if (place(record, batch, SIZE_MAX) == Added::PastRange) {
        batch.past_range = true;
        break;
      }
    }
    close_row(batch);
  }

  // Sets the positions of the last row that no record reached to empty.
  void close_row(RowBatch& batch) const {
    if (batch.count == 0) return;
    batch.filled_to[batch.count - 1] = std::min(batch.filled, width_);
    fill_empty(batch.values[batch.count - 1], batch.filled, width_);
    batch.filled = width_;
  }

  std::size_t width() const { return width_; }
  const std::vector<CellValue>& empty_values() const { return empty_values_; }
  const std::vector<const CellStyle*>* column_defaults() const {
    return assembly_.with_styles ? &column_defaults_ : nullptr;
  }

 private:
  // add(), inlined into build()'s loop with the decoder, so that the kind of
  // a record is dispatched on once there.
  [[gnu::always_inline]] Added place(const LoggedCell& record, RowBatch& batch, std::size_t max_rows) const {
    if (record.row < range_.first_row) return Added::Taken;
    if (record.row > range_.last_row) return Added::PastRange;
    if (batch.count == 0 || batch.numbers[batch.count - 1] != record.row) {
      if (batch.count >= max_rows) return Added::Full;
      open(record.row, batch);
    }
    const std::size_t at = batch.count - 1;
    if (record.tag == kLoggedRowStyle) {
      if (assembly_.with_styles) {
        std::fill(batch.styles[at].begin(), batch.styles[at].end(), &assembly_.styles.style(record.style));
      }
      return Added::Taken;
    }
    if (record.column < range_.first_column || record.column > range_.last_column) return Added::Taken;
    const std::size_t index = record.column - range_.first_column;
    std::vector<CellValue>& values = batch.values[at];
    if (index >= batch.filled) {
      fill_empty(values, batch.filled, index);
      batch.filled = index + 1;
    }
    if (json_in_place_) {
      assign_workbook_cell_json(record.value, values[index]);
    } else {
      values[index] = assembly_.convert(record.value);
    }
    if (assembly_.with_styles) batch.styles[at][index] = &assembly_.styles.style(record.style);
    return Added::Taken;
  }

  void open(std::uint32_t row, RowBatch& batch) const {
    close_row(batch);
    // A piece handler may have swapped the values and filled counts for vectors of other sizes.
    auto make_room = [&](auto& rows) {
      if (rows.size() <= batch.count) rows.resize(batch.count + 1);
    };
    make_room(batch.numbers);
    make_room(batch.values);
    make_room(batch.styles);
    make_room(batch.filled_to);
    batch.numbers[batch.count] = row;
    // A row kept from before holds stale values: they are overwritten from the left as records come.
    if (batch.values[batch.count].size() != width_) batch.values[batch.count] = empty_values_;
    if (assembly_.with_styles) batch.styles[batch.count] = column_defaults_;
    batch.filled = 0;
    ++batch.count;
  }

  void fill_empty(std::vector<CellValue>& values, std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) values[i] = empty_values_[i];
  }

  const UsedRange& range_;
  const RowAssembly& assembly_;
  std::size_t width_;
  bool json_in_place_;  // the usual conversion, done into the row's value, reusing its memory
  std::vector<CellValue> empty_values_;
  std::vector<const CellStyle*> column_defaults_;
};

// The batch as a piece of rows, its gaps counted on the thread that calls this.
RowPiece piece_of(RowBatch& batch, const RowBuilder& builder, std::string_view sheet_name) {
  RowPiece piece;
  piece.sheet_name = sheet_name;
  piece.rows = &batch.values;
  piece.count = batch.count;
  piece.filled = &batch.filled_to;
  piece.blank_row = &builder.empty_values();
  piece.work = &batch.work;
  if (batch.has_gaps) piece.gaps = &batch.gaps;
  return piece;
}

// Counts the batch's gaps and has the piece handler prepare it.
void prepare_batch(RowBatch& batch, const RowBuilder& builder, std::string_view sheet_name, RowPieceHandler& pieces) {
  batch.has_gaps = false;
  if (batch.gaps.size() < batch.count) batch.gaps.resize(batch.count);
  for (std::size_t i = 0; i < batch.count; ++i) {
    batch.gaps[i] = i == 0 ? 0 : batch.numbers[i] - batch.numbers[i - 1] - 1;
    if (batch.gaps[i] != 0) batch.has_gaps = true;
  }
  if (batch.count > 0) {
    RowPiece piece = piece_of(batch, builder, sheet_name);
    pieces.prepare(piece);
  }
  batch.prepared = true;
}

// Hands rows to the callback in order, rows without records filled in; or,
// with a piece handler, each batch as a piece, the rows without records
// before it counted.
class RowEmitter {
 public:
  RowEmitter(const UsedRange& range, const RowBuilder& builder, const SheetRowCallback* on_row,
             RowPieceHandler* pieces, std::string_view sheet_name)
      : range_(range),
        builder_(builder),
        on_row_(on_row),
        pieces_(pieces),
        sheet_name_(sheet_name),
        next_row_(range.first_row) {}

  Status emit(RowBatch& batch) {
    if (pieces_ != nullptr) return emit_piece(batch);
    for (std::size_t i = 0; i < batch.count; ++i) {
      if (Status status = fill_through(batch.numbers[i]); !status) return status;
      if (Status status = (*on_row_)(batch.values[i], batch.filled_to[i],
                                     builder_.column_defaults() ? &batch.styles[i] : nullptr);
          !status) {
        return status;
      }
      next_row_ = batch.numbers[i] + 1;
    }
    return Status::ok();
  }
  // Hands out the rows left before the range's end.
  Status finish() {
    if (pieces_ == nullptr) return fill_through(range_.last_row + 1);
    RowBatch none;
    return emit_piece(none);
  }

 private:
  Status fill_through(std::uint32_t row) {
    for (; next_row_ < row && next_row_ <= range_.last_row; ++next_row_) {
      if (Status status = (*on_row_)(builder_.empty_values(), 0, builder_.column_defaults()); !status) return status;
    }
    return Status::ok();
  }

  // A batch without rows stands for the rows left before the range's end.
  Status emit_piece(RowBatch& batch) {
    if (batch.error) std::rethrow_exception(batch.error);
    if (!batch.prepared) prepare_batch(batch, builder_, sheet_name_, *pieces_);
    const std::uint64_t up_to = batch.count > 0 ? batch.numbers[0] : std::uint64_t{range_.last_row} + 1;
    RowPiece piece = piece_of(batch, builder_, sheet_name_);
    piece.leading_blanks = up_to > next_row_ ? up_to - next_row_ : 0;
    if (batch.count > 0) next_row_ = std::uint64_t{batch.numbers[batch.count - 1]} + 1;
    else next_row_ = up_to;
    if (piece.rows_in_all() == 0) return Status::ok();
    return pieces_->take(piece);
  }

  const UsedRange& range_;
  const RowBuilder& builder_;
  const SheetRowCallback* on_row_;
  RowPieceHandler* pieces_;
  std::string_view sheet_name_;
  std::uint64_t next_row_;
};

// A stretch of the log: whole segments.
struct LogSpan {
  std::uint64_t offset = 0, size = 0;
};

// Groups the log's segments into spans of about a batch each.
std::vector<LogSpan> spans_of(const SheetLog& sheet, std::size_t width, std::size_t batch_cells) {
  const std::vector<LogSegment>& segments = sheet.records.segments;
  const std::uint64_t end = sheet.log.size();
  std::vector<LogSpan> spans;
  std::size_t first = 0;
  while (first < segments.size()) {
    std::size_t last = first + 1;
    auto ends_at = [&](std::size_t i) { return i < segments.size() ? segments[i].offset : end; };
    auto rows_before = [&](std::size_t i) {
      return i < segments.size() ? segments[i].rows_before : sheet.records.rows_started();
    };
    while (last < segments.size() && ends_at(last + 1) - segments[first].offset <= kBatchBytes &&
           (rows_before(last + 1) - segments[first].rows_before) * width <= batch_cells) {
      ++last;
    }
    spans.push_back({segments[first].offset, ends_at(last) - segments[first].offset});
    first = last;
  }
  return spans;
}

// Builds batches on the calling thread, handing each out when it is full.
class RowsInTurn {
 public:
  RowsInTurn(const RowBuilder& builder, RowEmitter& emitter, std::size_t batch_cells)
      : builder_(builder), emitter_(emitter), max_rows_(std::max<std::size_t>(1, batch_cells / builder.width())) {}

  // False once no further record can matter (the range ended, the callback failed).
  bool add(const LoggedCell& record) {
    for (;;) {
      switch (builder_.add(record, batch_, max_rows_)) {
        case RowBuilder::Added::Taken: return true;
        case RowBuilder::Added::PastRange: return false;
        case RowBuilder::Added::Full:
          if (!hand_out()) return false;
          break;
      }
    }
  }
  // After a failure of the callback nothing more is handed out: the failure stands.
  Status finish() {
    if (status && hand_out()) status = emitter_.finish();
    return status;
  }

  Status status;

 private:
  bool hand_out() {
    builder_.close_row(batch_);
    status = emitter_.emit(batch_);
    batch_.count = 0;
    batch_.prepared = false;
    return status.is_ok();
  }

  const RowBuilder& builder_;
  RowEmitter& emitter_;
  std::size_t max_rows_;
  RowBatch batch_;
};

// Reads a span of the log: a view of the log's memory, or its bytes read into `buffer`.
Status read_span(const CellLog& log, const LogSpan& span, std::string& buffer, std::string_view& bytes) {
  if (!log.spilled()) {
    bytes = log.memory().substr(span.offset, span.size);
    return Status::ok();
  }
  Status status = log.read_at(span.offset, span.size, buffer);
  bytes = buffer;
  return status;
}

// One span in flight: its bytes and its rows.
struct SpanWork {
  LogSpan span;
  std::string buffer;
  RowBatch batch;
  bool done = false;
};

unsigned helper_threads(unsigned asked) {
  if (asked > 0) return asked;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 7u);
}

Status assemble_rows(const SheetLog& sheet, const RowAssembly& assembly, const SheetRowCallback* on_row,
                     RowPieceHandler* pieces, std::string_view sheet_name) {
  const UsedRange& range = sheet.records.range;
  RowBuilder builder(range, assembly, sheet.column_styles);
  RowEmitter emitter(range, builder, on_row, pieces, sheet_name);
  RowsInTurn in_turn(builder, emitter, assembly.batch_cells);
  if (!sheet.records.in_order) {
    // Records at one position come in the order written: the later overwrites the earlier in its row.
    Status sorted = for_each_logged_cell_in_order(sheet.log, assembly.strings, assembly.sort_memory_limit,
                                                  [&](const LoggedCell& record) { return in_turn.add(record); });
    if (!sorted) return sorted;
    return in_turn.finish();
  }

  const std::vector<LogSpan> spans = spans_of(sheet, builder.width(), assembly.batch_cells);
  const unsigned threads = helper_threads(assembly.threads);
  // Rows of a batch built elsewhere cannot be cut short: a span must hold few enough cells.
  const bool in_parallel = threads > 1 && sheet.log.size() >= kParallelLogBytes &&
                           kRowsPerSegment * builder.width() <= kSegmentCells;
  if (!in_parallel) {
    std::string buffer;
    for (const LogSpan& span : spans) {
      std::string_view bytes;
      if (Status read = read_span(sheet.log, span, buffer, bytes); !read) return read;
      LogDecoder decoder(bytes, assembly.strings);
      LoggedCell record;
      bool going = true;
      while (going && decoder.next(record)) going = in_turn.add(record);
      if (!going) break;
    }
    return in_turn.finish();
  }

  std::deque<std::unique_ptr<SpanWork>> in_flight;
  std::vector<std::unique_ptr<SpanWork>> spare;
  HelperThreads<SpanWork> builders(threads, [&](SpanWork& work) {  // stopped before the work goes
    std::string_view bytes;
    work.batch.status = read_span(sheet.log, work.span, work.buffer, bytes);
    if (work.batch.status) {
      builder.build(bytes, work.batch);
      work.batch.error = nullptr;
      // Passed on to this thread, which rethrows it in the batch's turn.
      if (pieces != nullptr) {
        try {
          prepare_batch(work.batch, builder, sheet_name, *pieces);
        } catch (...) {
          work.batch.error = std::current_exception();
        }
      }
    } else {
      work.batch.count = 0;
    }
  });
  std::size_t next = 0;
  auto give_next = [&] {
    std::unique_ptr<SpanWork> work;
    if (spare.empty()) {
      work = std::make_unique<SpanWork>();
    } else {
      work = std::move(spare.back());
      spare.pop_back();
    }
    work->span = spans[next++];
    builders.give(*work);
    in_flight.push_back(std::move(work));
  };
  const std::size_t max_in_flight = 2 * threads + 2;
  while (next < spans.size() && in_flight.size() < max_in_flight) give_next();
  while (!in_flight.empty()) {
    SpanWork& oldest = *in_flight.front();
    builders.wait(oldest);
    if (!oldest.batch.status) return oldest.batch.status;
    if (Status emitted = emitter.emit(oldest.batch); !emitted) return emitted;
    if (oldest.batch.past_range) break;
    spare.push_back(std::move(in_flight.front()));
    in_flight.pop_front();
    if (next < spans.size()) give_next();
  }
  return emitter.finish();
}

}  // namespace

Status assemble_sheet_rows(const SheetLog& sheet, const RowAssembly& assembly, const SheetRowCallback& on_row) {
  return assemble_rows(sheet, assembly, &on_row, nullptr, {});
}

Status assemble_sheet_pieces(const SheetLog& sheet, const RowAssembly& assembly, std::string_view sheet_name,
                             RowPieceHandler& pieces) {
  return assemble_rows(sheet, assembly, nullptr, &pieces, sheet_name);
}

}  // namespace qv
