#include "reading/text/text_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "reading/text/block_masks.h"

namespace qv {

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

namespace {

// A chunk of the file; it is filled again once every piece cut from it is delivered.
struct Chunk {
  explicit Chunk(std::size_t capacity) : bytes(new char[capacity + MarkFinder::kBlock]) {}
  std::unique_ptr<char[]> bytes;  // with room to read a mask block past the end
  std::size_t size = 0;
  std::uint64_t pieces_end = 0;   // the pieces cut from it are those numbered below this
};

struct Piece {
  const char* begin = nullptr;
  std::size_t size = 0;
  std::uint64_t byte = 0;  // file offset of begin
  bool after_cr = false;   // the byte before begin is a CR
  std::uint64_t index = 0;
};

// The rows of one piece, typed; the failure that ended it, with the record
// and line counted from the piece's start.
struct Batch {
  std::uint64_t index = 0;
  std::vector<std::vector<CellValue>> rows;  // the first row_count are this piece's
  std::size_t row_count = 0;
  std::uint64_t line_breaks = 0;
  bool failed = false;
  CsvRecordReader::Failure failure;
  std::exception_ptr error;
};

// Finds where a run of whole records may be cut in [begin, end), a record
// starting at begin: right after a line end outside every quoted field. A
// quote opens a quoted field only where a field starts; inside one, a
// doubled quote is a quote and a single one closes it. Only the quotes and
// the line ends near the cuts are looked at, so a file with few quotes is
// cut at the speed of memchr.
class RecordCutter {
 public:
  RecordCutter(const char* begin, const char* end, char delimiter)
      : delimiter_(delimiter), begin_(begin), end_(end), scan_(begin) {}

  // One past the first such line end at or after `target`; nullptr when the
  // bytes end before one is certain.
  const char* cut_after(const char* target) {
    for (;;) {
      if (quote_ == nullptr || quote_ < scan_) quote_ = next_quote(scan_);
      const char* line_end = std::max(scan_, target);
      while (line_end < quote_ && *line_end != '\n' && *line_end != '\r') ++line_end;
      if (line_end < quote_) {
        scan_ = line_end + 1;
        return scan_;
      }
      if (quote_ == end_) return nullptr;
      const char* quote = quote_;
      const bool opens = quote == begin_ || quote[-1] == delimiter_ || quote[-1] == '\n' || quote[-1] == '\r';
      if (!opens) {
        scan_ = quote + 1;
        continue;
      }
      const char* close = next_quote(quote + 1);
      for (;;) {
        if (close == end_ || close + 1 == end_) return nullptr;  // the field may go on past end_
        if (close[1] != '"') break;
        close = next_quote(close + 2);
      }
      scan_ = close + 1;
    }
  }

 private:
  const char* next_quote(const char* from) const {
    const void* quote = from < end_ ? std::memchr(from, '"', static_cast<std::size_t>(end_ - from)) : nullptr;
    return quote == nullptr ? end_ : static_cast<const char*>(quote);
  }

  char delimiter_;
  const char* begin_;
  const char* end_;
  const char* scan_;              // outside quotes here
  const char* quote_ = nullptr;   // the first quote at or after scan_, once looked for
};

// Worker threads that read pieces into batches; batches are taken in order.
class PieceWorkers {
 public:
  PieceWorkers(unsigned count, char delimiter, std::size_t expected_fields, TextFieldConverter convert)
      : delimiter_(delimiter), expected_fields_(expected_fields), convert_(convert) {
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

  void submit(Piece piece) {
    {
      std::lock_guard lock(mutex_);
      pieces_.push_back(std::move(piece));
    }
    work_ready_.notify_one();
  }

  std::unique_ptr<Batch> take(std::uint64_t index) {
    std::unique_lock lock(mutex_);
    batch_done_.wait(lock, [&] { return done_.count(index) != 0; });
    auto batch = std::move(done_[index]);
    done_.erase(index);
    return batch;
  }

  // A delivered batch goes back to be filled again (its rows keep their room).
  void recycle(std::unique_ptr<Batch> batch) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
  }

 private:
  void work() {
    for (;;) {
      Piece piece;
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !pieces_.empty(); });
        if (stopping_) return;
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!batch) batch = std::make_unique<Batch>();
      try {
        read_piece(piece, *batch);
      } catch (...) {
        batch->error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        done_[batch->index] = std::move(batch);
      }
      batch_done_.notify_all();
    }
  }

  void read_piece(const Piece& piece, Batch& batch) const {
    batch.index = piece.index;
    batch.row_count = 0;
    batch.line_breaks = 0;
    batch.failed = false;
    batch.error = nullptr;
    CsvRecordReader::Start start;
    start.byte = piece.byte;
    start.after_cr = piece.after_cr;
    start.expected_fields = expected_fields_;
    auto reader = CsvRecordReader::over_bytes(piece.begin, piece.size, delimiter_, start);
    for (;;) {
      const auto step = reader->next();
      if (step == CsvRecordReader::Step::End) break;
      if (step == CsvRecordReader::Step::Failed) {
        batch.failed = true;
        batch.failure = reader->failure();
        return;
      }
      if (batch.row_count == batch.rows.size()) batch.rows.emplace_back();
      std::vector<CellValue>& row = batch.rows[batch.row_count++];
      row.clear();
      row.reserve(reader->field_count());
      for (std::size_t i = 0; i < reader->field_count(); ++i) row.push_back(convert_(reader->field(i)));
    }
    bool after_cr = piece.after_cr;
    batch.line_breaks = count_line_breaks(piece.begin, piece.begin + piece.size, after_cr);
  }

  const char delimiter_;
  const std::size_t expected_fields_;
  const TextFieldConverter convert_;
  std::mutex mutex_;
  std::condition_variable work_ready_, batch_done_;
  std::deque<Piece> pieces_;
  std::map<std::uint64_t, std::unique_ptr<Batch>> done_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once everything else is there
};

bool starts_with_byte_order_mark(const char* data, std::size_t size) {
  return size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
         static_cast<unsigned char>(data[2]) == 0xBF;
}

}  // namespace

Status read_text_in_pieces(std::unique_ptr<FileBytes> bytes, const std::string& path, char delimiter,
                           TextFieldConverter convert, const RowHandler& handler, const TextReadPlan& plan) {
  const std::size_t chunk_capacity = std::max(plan.chunk_size, 4 * plan.piece_size);
  const std::uint64_t max_in_flight = 2u * plan.workers + 2;
  std::vector<std::unique_ptr<Chunk>> chunks;  // before the workers: they stop before the chunks go
  std::unique_ptr<PieceWorkers> workers;
  std::uint64_t submitted = 0, delivered = 0;
  std::uint64_t records_before = 0, line_breaks_before = 0;  // of the pieces delivered
  std::size_t expected_fields = 0;

  // Hands the rows of the next piece to the handler, in order.
  auto deliver_next = [&]() -> Status {
    auto batch = workers->take(delivered++);
    if (batch->error) std::rethrow_exception(batch->error);
    for (std::size_t r = 0; r < batch->row_count; ++r) {
      if (Status status = handler("Data", batch->rows[r]); !status) return status;
    }
    if (batch->failed) {
      CsvRecordReader::Failure failure = batch->failure;
      failure.at.record += records_before;
      failure.at.line += line_breaks_before;
      return Status::failure(CsvRecordReader::text_of(failure));
    }
    records_before += batch->row_count;
    line_breaks_before += batch->line_breaks;
    workers->recycle(std::move(batch));
    return Status::ok();
  };
  auto deliver_all = [&]() -> Status {
    while (delivered < submitted) {
      if (Status status = deliver_next(); !status) return status;
    }
    return Status::ok();
  };
  // The rest of the file from `byte` (a record boundary) on the calling
  // thread, once every piece before it is delivered: for a record longer
  // than a chunk, or a first record that does not end in the first chunk.
  auto read_rest_in_turn = [&](std::uint64_t byte, bool after_cr) -> Status {
    if (workers) {
      if (Status status = deliver_all(); !status) return status;
    }
    CsvRecordReader::Start start;
    start.record = records_before;
    start.byte = byte;
    start.line = 1 + line_breaks_before;
    start.after_cr = after_cr;
    start.expected_fields = expected_fields;
    auto reader = byte == 0 ? CsvRecordReader::open(path, delimiter)
                            : CsvRecordReader::open(path, delimiter, CsvRecordReader::kDefaultBlockSize, &start);
    if (!reader) return reader.status();
    return read_text_records(*reader.value(), convert, handler);
  };

  // A chunk whose pieces are all delivered, or a new one: a few are in use at a time.
  const Chunk* previous = nullptr;
  auto free_chunk = [&]() -> Chunk* {
    for (auto& chunk : chunks) {
      if (chunk.get() != previous && chunk->pieces_end <= delivered) return chunk.get();
    }
    chunks.push_back(std::make_unique<Chunk>(chunk_capacity));
    return chunks.back().get();
  };
  const char* carry = nullptr;  // the bytes of previous from where its last piece ended
  std::size_t carry_size = 0;
  bool carry_after_cr = false;
  std::uint64_t chunk_offset = 0;  // file offset of the chunk's first byte
  bool first_chunk = true;
  for (;;) {
    Chunk* const chunk = free_chunk();
    char* const data = chunk->bytes.get();
    if (carry_size != 0) std::memcpy(data, carry, carry_size);
    previous = nullptr;
    const std::size_t wanted = chunk_capacity - carry_size;
    auto got = bytes->read(data + carry_size, wanted);
    if (!got) {
      if (workers) {
        if (Status status = deliver_all(); !status) return status;
      }
      return got.status();
    }
    chunk->size = carry_size + got.value();
    std::memset(data + chunk->size, 0, MarkFinder::kBlock);  // the masks look past the end
    const bool file_done = got.value() < wanted;
    const char* begin = data;  // where the next piece starts
    const char* const end = data + chunk->size;
    if (first_chunk) {
      first_chunk = false;
      if (starts_with_byte_order_mark(data, chunk->size)) begin += 3;
      // Every record must have the first record's field count: find it first.
      const char* first_end = RecordCutter(begin, end, delimiter).cut_after(begin);
      if (first_end == nullptr && !file_done) return read_rest_in_turn(0, false);
      CsvRecordReader::Start start;
      start.byte = static_cast<std::uint64_t>(begin - data);
      auto probe = CsvRecordReader::over_bytes(begin, static_cast<std::size_t>((first_end ? first_end : end) - begin),
                                               delimiter, start);
      if (probe->next() != CsvRecordReader::Step::Record) return read_rest_in_turn(0, false);
      expected_fields = probe->field_count();
      workers = std::make_unique<PieceWorkers>(plan.workers, delimiter, expected_fields, convert);
    }
    auto submit = [&](const char* piece_end) -> Status {
      while (submitted - delivered >= max_in_flight) {
        if (Status status = deliver_next(); !status) return status;
      }
      Piece piece;
      piece.begin = begin;
      piece.size = static_cast<std::size_t>(piece_end - begin);
      piece.byte = chunk_offset + static_cast<std::uint64_t>(begin - data);
      piece.after_cr = begin == data ? carry_after_cr : begin[-1] == '\r';
      piece.index = submitted++;
      chunk->pieces_end = submitted;
      workers->submit(std::move(piece));
      begin = piece_end;
      return Status::ok();
    };
    RecordCutter cutter(begin, end, delimiter);
    for (;;) {
      const char* target = begin + std::min(plan.piece_size, static_cast<std::size_t>(end - begin));
      const char* cut = target < end ? cutter.cut_after(target) : nullptr;
      if (cut == nullptr) break;
      if (Status status = submit(cut); !status) return status;
    }
    if (file_done) {
      if (begin != end) {
        if (Status status = submit(end); !status) return status;
      }
      return deliver_all();
    }
    const std::uint64_t carry_offset = chunk_offset + static_cast<std::uint64_t>(begin - data);
    carry_after_cr = begin == data ? carry_after_cr : begin[-1] == '\r';
    carry = begin;
    carry_size = static_cast<std::size_t>(end - begin);
    if (carry_size > chunk_capacity / 2) return read_rest_in_turn(carry_offset, carry_after_cr);
    chunk_offset = carry_offset;
    previous = chunk;
  }
}

}  // namespace qv
