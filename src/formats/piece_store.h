// Where an encoder keeps the pieces it makes before it can write them out
// (the columnar tables' pieces, a DBF table's rows until its fields are
// known): one string in memory, or unnamed temporary files, so that data of
// any size costs memory by its piece. Pieces may be stored from several
// threads at once, each into a temporary file of its own while the others
// do, and read back from several threads at once once storing has ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/temporary_file.h"

namespace qv {

class PieceStore {
 public:
  enum class Kind { Memory, TemporaryFile };

  // `ended_early` is the failure text of a read past what was stored.
  PieceStore(Kind kind, const char* ended_early);

  // Stores `bytes`; the address to read them back by. Failure: an I/O error text.
  Result<std::uint64_t> append(std::string_view bytes);
  // Reads `size` bytes from `address` (from append, or within what it stored) into `out`.
  Status read(std::uint64_t address, std::size_t size, char* out) const;

 private:
  struct File {
    std::mutex mutex;
    TemporaryFile file;
  };
  Kind kind_;
  const char* ended_early_;
  std::mutex memory_mutex_;
  std::string memory_;
  std::vector<std::unique_ptr<File>> files_;
  std::atomic<unsigned> next_{0};
};

}  // namespace qv
