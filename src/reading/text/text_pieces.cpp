#include "reading/text/text_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "reading/field_conversions.h"
#include "reading/text/block_masks.h"
#include "reading/text/record_starts.h"

namespace qv {

namespace {

void assign_record_cells(const CsvRecordReader& reader, TextFieldConverter convert, std::vector<CellValue>& row) {
  if (convert == csv_field_to_json) {
    // The usual conversion, into the slots of a row used before.
    row.resize(reader.field_count());
    for (std::size_t i = 0; i < row.size(); ++i) assign_csv_field_json(reader.field(i), row[i]);
    return;
  }
  row.clear();
  row.reserve(reader.field_count());
  for (std::size_t i = 0; i < reader.field_count(); ++i) row.push_back(convert(reader.field(i)));
}

}  // namespace

Status read_text_records(CsvRecordReader& reader, TextFieldConverter convert, const RowHandler& handler) {
  std::vector<CellValue> row;
  for (;;) {
    switch (reader.next()) {
      case CsvRecordReader::Step::End: return Status::ok();
      case CsvRecordReader::Step::Failed: return Status::failure(reader.failure_text());
      case CsvRecordReader::Step::Record: break;
    }
    row.clear();
    row.reserve(reader.field_count());
    for (std::size_t i = 0; i < reader.field_count(); ++i) row.push_back(convert(reader.field(i)));
    if (Status status = handler("Data", row); !status) return status;
  }
}

Status read_text_records(CsvRecordReader& reader, TextFieldConverter convert, RowPieceHandler& handler,
                               std::size_t piece_rows) {
  std::vector<std::vector<CellValue>> rows;
  std::unique_ptr<RowPiece::Work> work;
  std::size_t count = 0;
  auto hand_over = [&] {
    RowPiece piece;
    piece.sheet_name = "Data";
    piece.rows = &rows;
    piece.count = count;
    piece.work = &work;
    count = 0;
    handler.prepare(piece);
    return handler.take(piece);
  };
  for (;;) {
    const CsvRecordReader::Step step = reader.next();
    if (step != CsvRecordReader::Step::Record) {
      // The rows before a failure are handed over before it.
      if (count > 0) {
        if (Status status = hand_over(); !status) return status;
      }
      if (step == CsvRecordReader::Step::End) return Status::ok();
      return Status::failure(reader.failure_text());
    }
    if (count == rows.size()) rows.emplace_back();
    assign_record_cells(reader, convert, rows[count++]);
    if (count >= std::max<std::size_t>(piece_rows, 1)) {
      if (Status status = hand_over(); !status) return status;
    }
  }
}

namespace {

// One stretch of the file, read and scanned by a worker, then, once joined to
// the stretches before it, split and typed by a worker.
struct Piece {
  explicit Piece(std::size_t stretch) : capacity(2 * stretch), bytes(new char[capacity + MarkFinder::kBlock]) {}

  std::uint64_t index = 0;
  std::uint64_t offset = 0;       // file offset of bytes[0]
  // The stretch, then the next stretches' bytes up to the first record
  // starting in one, and room to read a mask block past them.
  std::size_t capacity;
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;           // bytes read: fewer than a stretch where the file ends
  bool read_failed = false;
  RecordStarts starts[3];         // for each QuoteState the stretch may be entered in

  // Set when joined: the records are bytes [begin, end).
  std::size_t begin = 0, end = 0;
  std::size_t expected_fields = 0;
  bool handed_out = false;  // its typing is under way

  // The records typed; the failure that ended them, its record and line
  // counted from begin.
  std::vector<std::vector<CellValue>> rows;  // the first row_count are the records'
  std::size_t row_count = 0;
  std::uint64_t line_breaks = 0;
  bool failed = false;
  CsvRecordReader::Failure failure;
  std::exception_ptr error;
  std::unique_ptr<RowPiece::Work> work;  // the piece handler's

  RowPiece view() {
    RowPiece piece;
    piece.sheet_name = "Data";
    piece.rows = &rows;
    piece.count = row_count;
    piece.work = &work;
    return piece;
  }

  // Under the workers' lock.
  bool scanned = false;
  bool parsed = false;
};

// Worker threads that read and scan stretches, and split and type joined ones.
class PieceWorkers {
 public:
  PieceWorkers(unsigned count, const FileBytes& file, std::size_t stretch, char delimiter,
               TextFieldConverter convert, RowPieceHandler* pieces)
      : file_(file), stretch_(stretch), delimiter_(delimiter), convert_(convert), pieces_(pieces) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~PieceWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  PieceWorkers(const PieceWorkers&) = delete;
  PieceWorkers& operator=(const PieceWorkers&) = delete;

  void scan(Piece& piece) { submit(scans_, piece); }
  void parse(Piece& piece) { submit(parses_, piece); }

  bool is_scanned(const Piece& piece) {
    std::lock_guard lock(mutex_);
    return piece.scanned;
  }
  bool is_parsed(const Piece& piece) {
    std::lock_guard lock(mutex_);
    return piece.parsed;
  }
  void wait_parsed(const Piece& piece) { wait_for(nullptr, &piece); }

  // Waits until `to_scan` is scanned or `to_parse` parsed (either may be null).
  void wait_for(const Piece* to_scan, const Piece* to_parse) {
    std::unique_lock lock(mutex_);
    awaited_scan_ = to_scan;
    awaited_parse_ = to_parse;
    progress_.wait(lock, [&] { return (to_scan && to_scan->scanned) || (to_parse && to_parse->parsed); });
    awaited_scan_ = awaited_parse_ = nullptr;
  }

 private:
  void submit(std::deque<Piece*>& tasks, Piece& piece) {
    {
      std::lock_guard lock(mutex_);
      tasks.push_back(&piece);
    }
    work_ready_.notify_one();
  }

  // Scans go first: they are short, and the joining waits for them.
  void work() {
    for (;;) {
      Piece* piece;
      bool parse;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !scans_.empty() || !parses_.empty(); });
        if (stopping_) return;
        parse = scans_.empty();
        std::deque<Piece*>& tasks = parse ? parses_ : scans_;
        piece = tasks.front();
        tasks.pop_front();
      }
      try {
        if (parse) {
          parse_piece(*piece);
          prepare(*piece);
        } else {
          scan_piece(*piece);
        }
      } catch (...) {
        piece->error = std::current_exception();
      }
      bool awaited;
      {
        std::lock_guard lock(mutex_);
        (parse ? piece->parsed : piece->scanned) = true;
        awaited = piece == (parse ? awaited_parse_ : awaited_scan_);
      }
      if (awaited) progress_.notify_all();
    }
  }

  void scan_piece(Piece& piece) const {
    auto got = file_.read_at(piece.bytes.get(), stretch_, piece.offset);
    piece.read_failed = !got;
    piece.size = got ? got.value() : 0;
    const char* begin = piece.bytes.get();
    const char* end = begin + piece.size;
    auto starts = [&](QuoteState state) -> RecordStarts& { return piece.starts[static_cast<int>(state)]; };
    starts(QuoteState::FieldStart) = find_record_starts(begin, end, delimiter_, QuoteState::FieldStart);
    starts(QuoteState::InQuotes) = find_record_starts(begin, end, delimiter_, QuoteState::InQuotes);
    // Entered inside a field, the stretch reads as at a field's start unless it begins with a quote.
    starts(QuoteState::InField) = piece.size != 0 && begin[0] == '"'
                                      ? find_record_starts(begin, end, delimiter_, QuoteState::InField)
                                      : starts(QuoteState::FieldStart);
  }

  void parse_piece(Piece& piece) const {
    piece.row_count = 0;
    piece.line_breaks = 0;
    piece.failed = false;
    const char* begin = piece.bytes.get() + piece.begin;
    const std::size_t size = piece.end - piece.begin;
    std::memset(piece.bytes.get() + piece.end, 0, MarkFinder::kBlock);  // the masks look past the end
    CsvRecordReader::Start start;
    start.byte = piece.offset + piece.begin;
    start.after_cr = piece.begin != 0 && begin[-1] == '\r';
    start.expected_fields = piece.expected_fields;
    auto reader = CsvRecordReader::over_bytes(begin, size, delimiter_, start);
    for (;;) {
      const auto step = reader->next();
      if (step == CsvRecordReader::Step::End) break;
      if (step == CsvRecordReader::Step::Failed) {
        piece.failed = true;
        piece.failure = reader->failure();
        return;
      }
      if (piece.row_count == piece.rows.size()) piece.rows.emplace_back();
      assign_record_cells(*reader, convert_, piece.rows[piece.row_count++]);
    }
    bool after_cr = start.after_cr;
    piece.line_breaks = count_line_breaks(begin, begin + size, after_cr);
  }

  // The rows typed (those before a failure too) go to the piece handler's
  // preparation here, on the worker.
  void prepare(Piece& piece) const {
    if (pieces_ == nullptr || piece.row_count == 0) return;
    RowPiece view = piece.view();
    pieces_->prepare(view);
  }

  const FileBytes& file_;
  const std::size_t stretch_;
  const char delimiter_;
  const TextFieldConverter convert_;
  RowPieceHandler* const pieces_;  // null: rows are handed out one at a time
  std::mutex mutex_;
  std::condition_variable work_ready_, progress_;
  std::deque<Piece*> scans_, parses_;
  const Piece* awaited_scan_ = nullptr;  // what the calling thread waits for
  const Piece* awaited_parse_ = nullptr;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once everything else is there
};

bool starts_with_byte_order_mark(const char* data, std::size_t size) {
  return size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
         static_cast<unsigned char>(data[2]) == 0xBF;
}

// The calling thread's part: it hands stretches to the workers, joins them
// in order as they are scanned, and hands the typed rows to the handler in
// order. A few stretches are in hand at a time.
class PiecedRead {
 public:
  // Exactly one of `handler` and `pieces` is set.
  PiecedRead(std::unique_ptr<FileBytes> file, const std::string& path, char delimiter, TextFieldConverter convert,
             const RowHandler* handler, RowPieceHandler* pieces, std::size_t piece_rows, const TextReadPlan& plan)
      : file_(std::move(file)),
        path_(path),
        delimiter_(delimiter),
        convert_(convert),
        handler_(handler),
        pieces_(pieces),
        piece_rows_(piece_rows),
        stretch_(std::max<std::size_t>(plan.piece_size, MarkFinder::kBlock)),
        in_hand_(2 * static_cast<std::size_t>(plan.workers) + 2),
        long_record_budget_(plan.long_record_budget),
        size_hint_(file_->size_when_opened()),
        workers_(plan.workers, *file_, stretch_, delimiter, convert, pieces) {}

  Status run() {
    std::uint64_t next = 0;  // the next stretch to join
    for (;;) {
      scan_ahead();
      bool progressed = false;
      while (next < next_scan_ && workers_.is_scanned(piece_at(next))) {
        Piece& piece = piece_at(next++);
        if (piece.error) std::rethrow_exception(piece.error);
        const Joined joined = piece.index == 0 ? join_first(piece) : join(piece);
        if (joined == Joined::InTurn) return read_rest_in_turn();
        if (joined == Joined::Last) return deliver(true);
        if (joined == Joined::Absorbed) {  // its bytes are the open stretch's now
          const auto at =
              std::find_if(in_flight_.begin(), in_flight_.end(), [&](const auto& p) { return p.get() == &piece; });
          recycle(std::move(*at));
          in_flight_.erase(at);
        }
        progressed = true;
      }
      const std::size_t before = in_flight_.size();
      if (Status status = deliver(false); !status) return status;
      if (progressed || in_flight_.size() != before) continue;
      // Nothing to do until the next stretch is scanned or the first one in
      // hand typed (one of them is always under way: the window holds at
      // least two stretches, and only the last joined one waits to be typed).
      const Piece* to_scan = next < next_scan_ ? &piece_at(next) : nullptr;
      const Piece* to_parse = in_flight_.front()->handed_out ? in_flight_.front().get() : nullptr;
      workers_.wait_for(to_scan, to_parse);
    }
  }

 private:
  enum class Joined { More, Absorbed, Last, InTurn };

  // The stretch numbered `index` (the stretches in hand are numbered in order,
  // with gaps where one went to an earlier one's record).
  Piece& piece_at(std::uint64_t index) {
    return **std::find_if(in_flight_.begin(), in_flight_.end(), [&](const auto& p) { return p->index == index; });
  }

  // Hands out stretches to scan while few are in hand; past the file's size
  // when it was opened only once the stretch before was read whole.
  void scan_ahead() {
    while (!end_found_ && in_flight_.size() < in_hand_) {
      const std::uint64_t offset = next_scan_ * stretch_;
      if (offset > size_hint_ && !in_flight_.empty()) {
        const Piece& last = *in_flight_.back();
        if (!workers_.is_scanned(last) || last.size < stretch_) return;
      }
      std::unique_ptr<Piece> piece;
      if (!spare_.empty()) {
        piece = std::move(spare_.back());
        spare_.pop_back();
      } else {
        piece = std::make_unique<Piece>(stretch_);
      }
      piece->index = next_scan_++;
      piece->offset = offset;
      piece->scanned = piece->parsed = piece->handed_out = false;
      piece->error = nullptr;
      in_flight_.push_back(std::move(piece));
      workers_.scan(*in_flight_.back());
    }
  }

  void parse(Piece& piece) {
    piece.expected_fields = expected_fields_;
    piece.handed_out = true;
    workers_.parse(piece);
  }

  // The first stretch: its records start after a byte-order mark, and its
  // first record sets the field count of every record.
  Joined join_first(Piece& piece) {
    if (piece.read_failed) return Joined::InTurn;  // the front-to-back reading meets the failure itself
    const char* bytes = piece.bytes.get();
    const bool last = piece.size < stretch_;
    const std::size_t begin = starts_with_byte_order_mark(bytes, piece.size) ? 3 : 0;
    std::size_t first = begin;  // past the blank lines, which make no record
    while (first < piece.size && (bytes[first] == '\n' || bytes[first] == '\r')) ++first;
    if (first == piece.size && !last) return Joined::InTurn;
    if (first < piece.size) {
      const RecordStarts record =
          find_record_starts(bytes + first, bytes + piece.size, delimiter_, QuoteState::FieldStart);
      if (!record.found && !last) return Joined::InTurn;
      CsvRecordReader::Start start;
      start.byte = first;
      auto probe = CsvRecordReader::over_bytes(bytes + first, record.found ? record.first : piece.size - first,
                                               delimiter_, start);
      if (probe->next() != CsvRecordReader::Step::Record) return Joined::InTurn;
      expected_fields_ = probe->field_count();
    }
    return open_from(piece, begin,
                     find_record_starts(bytes + begin, bytes + piece.size, delimiter_, QuoteState::FieldStart).end_state,
                     last);
  }

  // A later stretch: the records of the open one end at its first record,
  // whose bytes up to there are added after the open one's. A stretch with
  // no record start goes to the open one whole: so a record longer than a
  // stretch is read on the workers too, while the bytes so joined stay
  // within a budget.
  Joined join(Piece& piece) {
    if (piece.read_failed) return Joined::InTurn;
    Piece& open = *open_;
    const RecordStarts& starts = piece.starts[static_cast<int>(entry_)];
    const bool last = piece.size < stretch_;
    if (!starts.found && !last) {
      if (!append(open, piece.bytes.get(), piece.size)) return Joined::InTurn;
      entry_ = starts.end_state;
      return Joined::Absorbed;
    }
    const std::size_t head = starts.found ? starts.first : piece.size;
    if (!append(open, piece.bytes.get(), head)) return Joined::InTurn;
    parse(open);
    return open_from(piece, head, starts.end_state, last);
  }

  // Makes `piece` the open stretch, its records from `begin` on, ending in
  // state `end_state`; the last stretch is parsed at once.
  Joined open_from(Piece& piece, std::size_t begin, QuoteState end_state, bool last) {
    piece.begin = begin;
    piece.end = piece.size;
    entry_ = end_state;
    open_ = &piece;
    if (last) {
      parse(piece);
      end_found_ = true;
      return Joined::Last;
    }
    return Joined::More;
  }

  // Adds `size` bytes after the open stretch's, growing its room if the budget allows.
  bool append(Piece& open, const char* bytes, std::size_t size) {
    if (open.end + size > open.capacity) {
      const std::size_t capacity = std::max(2 * open.capacity, open.end + size + stretch_);
      if (grown_ + (capacity - open.capacity) > long_record_budget_) return false;
      std::unique_ptr<char[]> larger(new char[capacity + MarkFinder::kBlock]);
      std::memcpy(larger.get(), open.bytes.get(), open.end);
      grown_ += capacity - open.capacity;
      open.bytes = std::move(larger);
      open.capacity = capacity;
    }
    std::memcpy(open.bytes.get() + open.end, bytes, size);
    open.end += size;
    return true;
  }

  // A handed-out stretch goes back to be read into again, with its usual room.
  void recycle(std::unique_ptr<Piece> piece) {
    if (piece->capacity > 2 * stretch_) {
      grown_ -= piece->capacity - 2 * stretch_;
      piece->capacity = 2 * stretch_;
      piece->bytes.reset(new char[piece->capacity + MarkFinder::kBlock]);
    }
    spare_.push_back(std::move(piece));
  }

  // Hands the rows of the typed stretches to the handler in order: every
  // one whose typing was handed out with `all`, else those typed already.
  Status deliver(bool all) {
    while (!in_flight_.empty() && in_flight_.front()->handed_out) {
      Piece& piece = *in_flight_.front();
      if (!workers_.is_parsed(piece)) {
        if (!all) return Status::ok();
        workers_.wait_parsed(piece);
      }
      if (piece.error) std::rethrow_exception(piece.error);
      if (pieces_ != nullptr) {
        if (piece.row_count > 0) {
          RowPiece view = piece.view();
          if (Status status = pieces_->take(view); !status) return status;
        }
      } else {
        for (std::size_t r = 0; r < piece.row_count; ++r) {
          if (Status status = (*handler_)("Data", piece.rows[r]); !status) return status;
        }
      }
      if (piece.failed) {
        CsvRecordReader::Failure failure = piece.failure;
        failure.at.record += records_before_;
        failure.at.line += line_breaks_before_;
        return Status::failure(CsvRecordReader::text_of(failure));
      }
      records_before_ += piece.row_count;
      line_breaks_before_ += piece.line_breaks;
      recycle(std::move(in_flight_.front()));
      in_flight_.pop_front();
    }
    return Status::ok();
  }

  // The rest of the file from the open stretch's records on, read front to
  // back on this thread once the rows before are handed out: for records
  // past the budget, a first stretch without a whole first record, or a
  // read failure.
  Status read_rest_in_turn() {
    if (Status status = deliver(true); !status) return status;
    if (open_ == nullptr) {
      auto reader = CsvRecordReader::open(path_, delimiter_);
      if (!reader) return reader.status();
      return read_records(*reader.value());
    }
    CsvRecordReader::Start start;
    start.record = records_before_;
    start.byte = open_->offset + open_->begin;
    start.line = 1 + line_breaks_before_;
    start.after_cr = open_->begin != 0 && open_->bytes[open_->begin - 1] == '\r';
    start.expected_fields = expected_fields_;
    // Its bytes are read again from the file: the room they grew to for the
    // long record goes before that record is read once more.
    open_->bytes.reset();
    open_->capacity = 0;
    auto reader = CsvRecordReader::open(path_, delimiter_, CsvRecordReader::kDefaultBlockSize, &start);
    if (!reader) return reader.status();
    return read_records(*reader.value());
  }

  Status read_records(CsvRecordReader& reader) {
    if (pieces_ != nullptr) return read_text_records(reader, convert_, *pieces_, piece_rows_);
    return read_text_records(reader, convert_, *handler_);
  }

  const std::unique_ptr<FileBytes> file_;
  const std::string& path_;
  const char delimiter_;
  const TextFieldConverter convert_;
  const RowHandler* const handler_;
  RowPieceHandler* const pieces_;
  const std::size_t piece_rows_;
  const std::size_t stretch_;
  const std::size_t in_hand_;
  const std::size_t long_record_budget_;
  const std::uint64_t size_hint_;

  std::deque<std::unique_ptr<Piece>> in_flight_;  // in file order, from the first not handed out
  std::vector<std::unique_ptr<Piece>> spare_;
  std::uint64_t next_scan_ = 0;
  std::size_t grown_ = 0;         // bytes of the stretches in hand beyond their usual room
  bool end_found_ = false;
  Piece* open_ = nullptr;          // the last joined stretch, its records waiting for the next one's head
  QuoteState entry_ = QuoteState::FieldStart;  // where the open stretch leaves the reading
  std::size_t expected_fields_ = 0;
  std::uint64_t records_before_ = 0, line_breaks_before_ = 0;  // of the stretches handed out
  PieceWorkers workers_;  // last: stopped before the stretches they read into go
};

}  // namespace

Status read_text_in_pieces(std::unique_ptr<FileBytes> bytes, const std::string& path, char delimiter,
                           TextFieldConverter convert, const RowHandler& handler, const TextReadPlan& plan) {
  PiecedRead read(std::move(bytes), path, delimiter, convert, &handler, nullptr, 0, plan);
  return read.run();
}

Status read_text_in_pieces(std::unique_ptr<FileBytes> bytes, const std::string& path, char delimiter,
                                  TextFieldConverter convert, RowPieceHandler& handler, std::size_t piece_rows,
                                  const TextReadPlan& plan) {
  PiecedRead read(std::move(bytes), path, delimiter, convert, nullptr, &handler, piece_rows, plan);
  return read.run();
}

}  // namespace qv
