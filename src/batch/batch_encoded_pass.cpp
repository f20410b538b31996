#include "batch/batch_encoded_pass.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "batch/batch_piece_steps.h"
#include "core/helper_threads.h"

namespace qv {
namespace {

// A piece's rows and preparation, taken from the reader and kept while
// blocks that point into them are in hand.
struct HeldPiece {
  std::vector<std::vector<CellValue>> rows;
  std::unique_ptr<RowPiece::Work> work;
};

// Accepted rows handed on to be encoded, and, once encoded, their output.
struct EncodeJob {
  std::vector<BlockRow> rows;
  std::uint64_t first_row = 0;
  std::size_t cells = 0, blanks = 0;
  std::uint64_t sequence = 0;
  std::unique_ptr<HeldPiece> held;  // with the last block of a piece
  BatchBlockOutput output;
  std::exception_ptr error;
  bool done = false;  // set by the encoding threads

  void encode(const BatchBlockFormat& format) {
    output.bytes.clear();
    try {
      format.encode(BatchBlock(rows.data(), rows.size(), first_row), output);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

// The whole row as a check of the row-at-a-time form takes it.
using WholeRowCheck = std::function<Status(const BlockRow& row, const std::vector<CellValue>* whole)>;

// The pass as a piece handler: the preparation on the reading workers, then,
// on the calling thread and in order, the steps that depend on earlier rows
// (progress, the header rule, duplicates, the row check, the numbering), the
// blocks handed to the encoding threads, and their output taken in order.
// A bounded number of blocks is in hand, so memory does not grow with rows.
class FusedPass final : public RowPieceHandler {
 public:
  // With `early`, the format's rows are encoded by it on the reading workers
  // (those numbered before form.same_rows_from again here, with their
  // numbers), and the bytes written in order to `sink` (null: to run.out).
  // Pieces read on the calling thread go to the encoding threads in blocks.
  FusedPass(BatchRun& run, const BatchBlockFormat& format, const WholeRowCheck& check, const BatchPassForm& form,
            const BatchRowEncoder* early, const BatchBytesSink* sink)
      : run_(run),
        format_(format),
        check_(check),
        early_(early),
        sink_(sink != nullptr && *sink ? sink : nullptr),
        blank_(form.read.workbook_cell(WorkbookCell{})),
        steps_{run.columns, run.options.skipEmptyRows, run.options.skipDuplicates, static_cast<bool>(check), blank_,
               early, form.same_rows_from},
        in_hand_(2 * std::size_t{run.encode.workers} + 1) {
  }
  // The threads stop before the blocks go.
  ~FusedPass() override { threads_.reset(); }

  void begin_source() { source_rows_ = 0; }
  // Only a source that delivered a row counts as finished, so an empty or
  // ignored leading source does not take the header away from the first
  // source that has rows.
  void end_source() {
    if (source_rows_ > 0) ++sources_finished_;
  }

  void prepare(RowPiece& piece) override {
    if (!*piece.work) *piece.work = std::make_unique<PreparedPiece>();
    const bool on_worker = std::this_thread::get_id() != owner_;
    steps_.prepare(piece, static_cast<PreparedPiece&>(**piece.work), early_ != nullptr && on_worker);
  }

  Status take(RowPiece& piece) override {
    std::unique_ptr<HeldPiece> held = spare_piece();
    std::swap(*piece.rows, held->rows);
    if (piece.count > 0) std::swap(*piece.work, held->work);
    counted_ = 0;
    first_job_ = next_sequence_;
    Status status = take_rows(piece, held.get());
    pending_ = {};  // a view into the piece, written or not needed after a failure
    if (status) status = seal();
    if (status) count_to(piece.rows_in_all());
    source_rows_ += piece.rows_in_all();
    // The piece stays with the last of its blocks still in hand (a block
    // left open by a failure, taken by finish()).
    if (job_ != nullptr) {
      job_->held = std::move(held);
    } else if (!in_flight_.empty() && in_flight_.back()->sequence >= first_job_) {
      in_flight_.back()->held = std::move(held);
    } else {
      spare_pieces_.push_back(std::move(held));
    }
    return status;
  }

  // Encodes and takes what is left: at the end, or after a failure of the
  // reading or of a row's check, the rows before it. Nothing more once a
  // take has failed.
  Status finish() {
    if (take_failed_) return Status::ok();
    if (Status sealed = seal(); !sealed) return sealed;
    while (!in_flight_.empty()) {
      if (Status taken = take_oldest(); !taken) return taken;
    }
    return Status::ok();
  }

 private:
  // The piece's rows in order: a run of blank rows before its first row,
  // then what its preparation accepted.
  Status take_rows(const RowPiece& piece, HeldPiece* held) {
    const PreparedPiece* prepared = piece.count > 0 ? static_cast<const PreparedPiece*>(held->work.get()) : nullptr;
    encoded_ = early_ != nullptr && (prepared == nullptr || prepared->encoded);
    const std::uint64_t leading = piece.leading_blanks;
    if (leading > 0 && !steps_.skip_empty_rows) {
      const BlockRow blank_row{nullptr, 0, steps_.selection_width(piece.blank_row->size()), &blank_};
      std::string key, bytes;
      if (steps_.skip_duplicates) append_duplicate_key(key, nullptr, 0, blank_row.width);
      if (encoded_) (*early_)(bytes, steps_.same_from, blank_row, scratch_);
      Status status =
          take_entry(blank_row, 0, leading, key, DuplicateSet::hash_of(key), piece.blank_row, bytes);
      if (status) status = flush_pending();  // before `bytes` goes
      if (!status) return status;
    }
    if (prepared == nullptr || prepared->rows.empty()) return Status::ok();
    if (is_plain(*prepared)) return take_plain(*prepared, leading);

    std::size_t next_run = 0;
    for (std::size_t e = 0; e < prepared->rows.size(); ++e) {
      std::uint64_t repeat = 1;
      if (next_run < prepared->runs.size() && prepared->runs[next_run].entry == e) {
        repeat = prepared->runs[next_run++].length;
      }
      const std::string_view key = steps_.skip_duplicates ? prepared->key(e) : std::string_view();
      const std::size_t key_hash = steps_.skip_duplicates ? prepared->key_hashes[e] : 0;
      const std::string_view bytes = encoded_ ? prepared->bytes_of(e) : std::string_view();
      if (Status status = take_entry(prepared->rows[e], leading + prepared->at[e], repeat, key, key_hash,
                                     whole_of(*prepared, e), bytes);
          !status) {
        return status;
      }
    }
    return flush_pending();
  }

  static const std::vector<CellValue>* whole_of(const PreparedPiece& prepared, std::size_t entry) {
    return prepared.whole.empty() ? nullptr : prepared.whole[entry];
  }

  // A piece without repeats to look for and without blank runs, whose rows
  // fit one block: its rows go on together.
  bool is_plain(const PreparedPiece& prepared) const {
    if (!prepared.runs.empty() || steps_.skip_duplicates) return false;
    if (encoded_) return true;
    return job_ == nullptr && prepared.rows.size() < run_.encode.block_cells &&
           prepared.filled_cells < run_.encode.block_cells && prepared.blanks < run_.encode.block_blanks;
  }

  // Every row checked, the header row aside, then the rows go on at once:
  // their bytes made on the worker, or one block of them.
  Status take_plain(const PreparedPiece& prepared, std::uint64_t leading) {
    const std::size_t from = is_dropped_header(leading + prepared.at[0]) ? 1 : 0;
    if (check_) {
      for (std::size_t e = from; e < prepared.rows.size(); ++e) {
        if (Status checked = check_(prepared.rows[e], whole_of(prepared, e)); !checked) {
          count_to(leading + prepared.at[e] + 1);
          return checked;
        }
      }
    }
    if (from == prepared.rows.size()) return Status::ok();
    if (encoded_ && accepted_ < steps_.same_from) {
      // Rows numbered before same_rows_from are encoded again, one by one.
      for (std::size_t e = from; e < prepared.rows.size(); ++e) {
        if (Status put = put_encoded(prepared.rows[e], leading + prepared.at[e], prepared.bytes_of(e)); !put) {
          return put;
        }
      }
      return flush_pending();
    }
    if (encoded_) {
      accepted_ += prepared.rows.size() - from;
      count_to(leading + prepared.at.back() + 1);
      return write_bytes(std::string_view(prepared.bytes).substr(prepared.bytes_begin(from)));
    }
    EncodeJob& job = open_job();
    job.rows.assign(prepared.rows.begin() + static_cast<std::ptrdiff_t>(from), prepared.rows.end());
    job.cells = prepared.filled_cells;
    job.blanks = prepared.blanks;
    accepted_ += job.rows.size();
    last_at_ = leading + prepared.at.back();
    return Status::ok();
  }

  bool is_dropped_header(std::uint64_t at) const {
    const bool header_kept = run_.options.includeHeader && sources_finished_ <= 0;
    return source_rows_ + at == 0 && !header_kept;
  }

  // One entry: a row, or `repeat` equal blank rows from place `at` on; its
  // bytes when they were made on the worker.
  Status take_entry(const BlockRow& row, std::uint64_t at, std::uint64_t repeat, std::string_view key,
                    std::size_t key_hash, const std::vector<CellValue>* whole, std::string_view bytes) {
    if (is_dropped_header(at)) {
      ++at;
      --repeat;
    }
    if (repeat == 0) return Status::ok();
    if (steps_.skip_duplicates) {
      // The first of equal rows is kept; the rest of a blank run repeat it.
      if (!seen_rows_.insert(key, key_hash)) return Status::ok();
      repeat = 1;
    }
    for (std::uint64_t k = 0; k < repeat; ++k) {
      if (check_) {
        if (Status checked = check_(row, whole); !checked) {
          count_to(at + k + 1);
          return checked;
        }
      }
      Status put = encoded_ ? put_encoded(row, at + k, bytes) : put_in_block(row, at + k);
      if (!put) return put;
    }
    return Status::ok();
  }

  Status put_in_block(const BlockRow& row, std::uint64_t at) {
    EncodeJob& job = open_job();
    job.rows.push_back(row);
    job.cells += row.filled;
    job.blanks += row.width - row.filled;
    ++accepted_;
    last_at_ = at;
    if (job.rows.size() >= run_.encode.block_cells || job.cells >= run_.encode.block_cells ||
        job.blanks >= run_.encode.block_blanks) {
      return seal();
    }
    return Status::ok();
  }

  // One accepted row at place `at` of the piece, whose bytes as the row
  // numbered same_rows_from are `bytes` (a view into the piece's bytes, or not).
  Status put_encoded(const BlockRow& row, std::uint64_t at, std::string_view bytes) {
    const std::uint64_t number = accepted_++;
    if (number < steps_.same_from) {
      if (Status flushed = flush_pending(); !flushed) return flushed;
      count_to(at + 1);
      again_.clear();
      (*early_)(again_, number, row, scratch_);
      return write_bytes(again_);
    }
    // Neighbouring rows' bytes go out in one write.
    if (!pending_.empty() && pending_.data() + pending_.size() == bytes.data()) {
      pending_ = std::string_view(pending_.data(), pending_.size() + bytes.size());
    } else {
      if (Status flushed = flush_pending(); !flushed) return flushed;
      pending_ = bytes;
    }
    pending_at_ = at;
    return Status::ok();
  }

  Status flush_pending() {
    if (pending_.empty()) return Status::ok();
    count_to(pending_at_ + 1);
    const std::string_view bytes = pending_;
    pending_ = {};
    return write_bytes(bytes);
  }

  Status write_bytes(std::string_view bytes) {
    // The blocks of earlier pieces go first.
    while (!in_flight_.empty()) {
      if (Status taken = take_oldest(); !taken) return taken;
    }
    Status written = sink_ ? (*sink_)(bytes) : run_.out.write(bytes);
    if (!written) take_failed_ = true;
    return written;
  }

  EncodeJob& open_job() {
    if (job_ == nullptr) {
      if (spare_jobs_.empty()) {
        job_ = std::make_unique<EncodeJob>();
      } else {
        job_ = std::move(spare_jobs_.back());
        spare_jobs_.pop_back();
      }
      job_->rows.clear();
      job_->cells = job_->blanks = 0;
      job_->first_row = accepted_;
      job_->error = nullptr;
      job_->sequence = next_sequence_++;
    }
    return *job_;
  }

  // Hands the open block on: the progress of its rows first, so that every
  // event of a block's rows comes before its output is taken.
  Status seal() {
    if (job_ == nullptr) return Status::ok();
    count_to(last_at_ + 1);
    if (!threads_ && run_.encode.workers > 1) {
      threads_ = std::make_unique<HelperThreads<EncodeJob>>(run_.encode.workers,
                                                            [this](EncodeJob& job) { job.encode(format_); });
    }
    if (!threads_) {
      job_->encode(format_);
      std::unique_ptr<EncodeJob> job = std::move(job_);
      Status taken = take_output(*job);
      recycle(std::move(job));
      return taken;
    }
    threads_->give(*job_);
    in_flight_.push_back(std::move(job_));
    while (in_flight_.size() >= in_hand_) {
      if (Status taken = take_oldest(); !taken) return taken;
    }
    return Status::ok();
  }

  Status take_oldest() {
    std::unique_ptr<EncodeJob> job = std::move(in_flight_.front());
    in_flight_.pop_front();
    threads_->wait(*job);
    Status taken = take_output(*job);
    recycle(std::move(job));
    return taken;
  }

  Status take_output(EncodeJob& job) {
    if (job.error) std::rethrow_exception(job.error);
    Status taken = format_.take ? format_.take(job.output) : run_.out.write(job.output.bytes);
    if (!taken) take_failed_ = true;
    return taken;
  }

  void recycle(std::unique_ptr<EncodeJob> job) {
    if (job->held) spare_pieces_.push_back(std::move(job->held));
    spare_jobs_.push_back(std::move(job));
  }

  std::unique_ptr<HeldPiece> spare_piece() {
    if (spare_pieces_.empty()) return std::make_unique<HeldPiece>();
    std::unique_ptr<HeldPiece> piece = std::move(spare_pieces_.back());
    spare_pieces_.pop_back();
    return piece;
  }

  // Counts the piece's rows up to place `at` (excluded) as read.
  void count_to(std::uint64_t at) {
    if (at <= counted_) return;
    run_.progress.count_rows(at - counted_);
    counted_ = at;
  }

  BatchRun& run_;
  const BatchBlockFormat& format_;
  const WholeRowCheck& check_;
  const BatchRowEncoder* const early_;
  const BatchBytesSink* const sink_;
  const std::thread::id owner_ = std::this_thread::get_id();  // the calling thread
  const CellValue blank_;
  const PieceSteps steps_;
  const std::size_t in_hand_;

  std::uint64_t source_rows_ = 0;     // rows the current source delivered before the piece
  std::int32_t sources_finished_ = 0;
  std::uint64_t accepted_ = 0;        // rows accepted in the pass
  DuplicateSet seen_rows_;
  std::uint64_t counted_ = 0;         // rows of the piece counted as read
  std::uint64_t last_at_ = 0;         // place of the last row put in the open block
  std::uint64_t next_sequence_ = 0, first_job_ = 0;
  bool take_failed_ = false;

  // Encoded on the workers: the rows' bytes waiting to go out together (a
  // view into a prepared piece, of the rows up to place pending_at_), and
  // the rows encoded again here.
  bool encoded_ = false;  // the piece being taken was encoded on a worker
  std::string_view pending_;
  std::uint64_t pending_at_ = 0;
  std::string again_;
  BatchEncodeScratch scratch_;

  std::unique_ptr<EncodeJob> job_;                  // the open block
  std::deque<std::unique_ptr<EncodeJob>> in_flight_;  // handed on, in row order
  std::vector<std::unique_ptr<EncodeJob>> spare_jobs_;
  std::vector<std::unique_ptr<HeldPiece>> spare_pieces_;
  std::unique_ptr<HelperThreads<EncodeJob>> threads_;  // last: stopped first
};

Status run_pieces(BatchRun& run, const BatchBlockFormat& format, const WholeRowCheck& check, const BatchPassForm& form,
                  const BatchRowEncoder* early = nullptr, const BatchBytesSink* sink = nullptr) {
  const SourceReadOptions read = run.encode.reading(form.read);
  FusedPass pass(run, format, check, form, early, sink);
  for (const std::string& path : run.source_paths) {
    pass.begin_source();
    if (Status read_status = read_source_pieces(path, pass, read); !read_status) {
      // The rows before the reader's failure are taken first, as they came
      // first: a failure of the format among them is the pass's answer.
      if (Status taken = pass.finish(); !taken) return taken;
      return read_status;
    }
    pass.end_source();
  }
  return pass.finish();
}

}  // namespace

unsigned BatchEncodePlan::default_workers() {
  // The reading keeps threads of its own busy; the encoders share the cores with them.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 1 : std::min(cores - 1, 8u);
}

Status run_batch_pass_blocks(BatchRun& run, const BatchBlockFormat& format, const BatchPassForm& form) {
  WholeRowCheck check;
  if (format.check) check = [&format](const BlockRow& row, const std::vector<CellValue>*) { return format.check(row); };
  return run_pieces(run, format, check, form);
}

Status run_batch_pass_encoded(BatchRun& run, const BatchRowEncoder& encode, const BatchRowCheck& check,
                              const BatchPassForm& form, const BatchBytesSink& sink) {
  BatchBlockFormat format;
  format.encode = [&encode](const BatchBlock& block, BatchBlockOutput& out) {
    for (std::size_t k = 0; k < block.size(); ++k) encode(out.bytes, block.first_row() + k, block[k], out.scratch);
  };
  if (sink) format.take = [&sink](BatchBlockOutput& out) { return sink(out.bytes); };
  WholeRowCheck whole_check;
  std::vector<CellValue> cells;  // a selection of chosen columns, whole for the check
  if (check) {
    whole_check = [&check, &cells](const BlockRow& row, const std::vector<CellValue>* whole) {
      if (whole == nullptr) {
        cells.assign(row.cells, row.cells + row.filled);
        cells.resize(row.width, *row.blank);
        whole = &cells;
      }
      return check(BatchRow{*whole, row.filled});
    };
  }
  // Rows whose bytes do not depend on their numbers, or only for the first
  // few, are encoded on the reading workers.
  constexpr std::uint64_t kRowsEncodedInOrder = 4096;
  const BatchRowEncoder* early = form.same_rows_from <= kRowsEncodedInOrder ? &encode : nullptr;
  return run_pieces(run, format, whole_check, form, early, &sink);
}

const std::vector<std::string>& block_row_texts(const BlockRow& row, BatchEncodeScratch& scratch) {
  scratch.texts.resize(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) assign_json_value_text(row[i], scratch.texts[i]);
  return scratch.texts;
}

}  // namespace qv
