// Work done in pieces by several threads and delivered in the order the
// pieces were filled. The caller fills one piece at a time (rows turned into
// records, say), submits it, and goes on filling the next while workers turn
// the submitted pieces into their output (bytes, compressed); each finished
// piece is delivered on the caller's thread, in submission order, and then
// recycled, so its buffers keep their capacity.
//
//   OrderedPieces<RowsPiece> pieces(workers, encode, deliver);
//   ... fill pieces.filling() ...; if (Status s = pieces.submit(); !s) return s;
//   return pieces.finish();
//
// What a piece becomes depends only on what it holds, never on which worker
// took it or when: as long as the caller cuts its pieces by their content,
// the output is the same byte for byte with one worker or many. A fixed
// number of pieces is in flight at once (the caller waits for the oldest when
// all are taken), so memory stays bounded by the size of a piece.
//
// `Piece` must be default-constructible and have clear(), which empties it
// for refilling. With no workers, submit() does the work itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/result.h"

namespace qv {

// The number of workers to use for a run: the machine's hardware threads,
// at most 8.
std::size_t default_piece_workers();

// Runs work(0), ..., work(count - 1), each on a thread of its own, and
// returns when all are done; `work` must not throw.
void run_on_threads(std::size_t count, const std::function<void(std::size_t k)>& work);

template <typename Piece>
class OrderedPieces {
 public:
  // Runs on a worker, on one piece at a time; must not throw.
  using Work = std::function<void(Piece&)>;
  // Runs on the caller's thread, piece by piece in submission order; the
  // first failure stops everything and is answered from then on.
  using Deliver = std::function<Status(Piece&)>;

  OrderedPieces(std::size_t workers, Work work, Deliver deliver)
      : work_(std::move(work)), deliver_(std::move(deliver)), slots_(workers + 2) {
    filling_ = std::make_unique<Piece>();
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
  }

  // Stops the workers; pieces not yet delivered are dropped.
  ~OrderedPieces() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  OrderedPieces(const OrderedPieces&) = delete;
  OrderedPieces& operator=(const OrderedPieces&) = delete;

  Piece& filling() { return *filling_; }

  // Hands the piece being filled on and gives an empty one to fill.
  Status submit() {
    if (!failure_) return failure_;
    if (threads_.empty()) {
      work_(*filling_);
      failure_ = deliver_(*filling_);
      filling_->clear();
      return failure_;
    }
    // Wait for a free slot: the oldest piece is delivered when it is done.
    while (submitted_ - delivered_ == slots_.size()) {
      if (Status delivered = deliver_oldest(/*wait=*/true); !delivered) return delivered;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot& slot = slots_[submitted_ % slots_.size()];
      slot.piece = std::move(filling_);
      slot.state = SlotState::Queued;
      ++submitted_;
    }
    queued_.notify_one();
    filling_ = take_spare();
    // Deliver what is done already, without waiting.
    while (delivered_ < submitted_) {
      bool done = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done = slots_[delivered_ % slots_.size()].state == SlotState::Done;
      }
      if (!done) break;
      if (Status delivered = deliver_oldest(/*wait=*/false); !delivered) return delivered;
    }
    return Status::ok();
  }

  // Works and delivers every piece submitted so far (the piece being filled
  // is not submitted by this: submit it first when it holds anything).
  Status finish() {
    while (failure_ && delivered_ < submitted_) {
      if (Status delivered = deliver_oldest(/*wait=*/true); !delivered) return delivered;
    }
    return failure_;
  }

 private:
  enum class SlotState { Free, Queued, Working, Done };
  struct Slot {
    std::unique_ptr<Piece> piece;
    SlotState state = SlotState::Free;
  };

  std::unique_ptr<Piece> take_spare() {
    if (spares_.empty()) return std::make_unique<Piece>();
    std::unique_ptr<Piece> piece = std::move(spares_.back());
    spares_.pop_back();
    return piece;
  }

  // Delivers the oldest piece in flight, waiting for its work when `wait`.
  Status deliver_oldest(bool wait) {
    std::unique_ptr<Piece> piece;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      Slot& slot = slots_[delivered_ % slots_.size()];
      if (wait) done_.wait(lock, [&] { return slot.state == SlotState::Done; });
      piece = std::move(slot.piece);
      slot.state = SlotState::Free;
      ++delivered_;
    }
    failure_ = deliver_(*piece);
    piece->clear();
    spares_.push_back(std::move(piece));
    return failure_;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Slot* next = nullptr;
      queued_.wait(lock, [&] {
        if (stopping_) return true;
        // The oldest queued piece first, so the caller waits the least.
        for (std::size_t seq = delivered_; seq < submitted_; ++seq) {
          Slot& slot = slots_[seq % slots_.size()];
          if (slot.state == SlotState::Queued) {
            next = &slot;
            return true;
          }
        }
        return false;
      });
      if (stopping_) return;
      next->state = SlotState::Working;
      Piece* piece = next->piece.get();
      lock.unlock();
      work_(*piece);
      lock.lock();
      next->state = SlotState::Done;
      // Only the caller waits for pieces to be done.
      done_.notify_one();
    }
  }

  Work work_;
  Deliver deliver_;
  std::unique_ptr<Piece> filling_;
  std::vector<std::unique_ptr<Piece>> spares_;  // delivered, cleared, ready to fill again
  Status failure_;                               // ok until a delivery fails

  std::mutex mutex_;
  // One wakes a worker for a piece queued, the other the caller for a piece
  // done, so that no change wakes every thread.
  std::condition_variable queued_;
  std::condition_variable done_;
  std::vector<Slot> slots_;      // a ring: piece number n sits at n % size
  // Pieces submitted and delivered so far: changed by the caller under the
  // mutex, so the caller alone may read them without it.
  std::size_t submitted_ = 0;
  std::size_t delivered_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once everything above exists
};

}  // namespace qv
