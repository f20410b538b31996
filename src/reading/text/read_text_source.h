// Reads a delimited text file as the one sheet "Data", a row per record.
#pragma once

#include <cstdint>
#include <string>

#include "reading/read_source_rows.h"

namespace qv {

// How a file is read. A large file is read in stretches on worker threads,
// cut into pieces of whole records, and the pieces are split and typed on
// the workers; the rows still reach the handler one by one, in file order, on
// the calling thread. Tests make the sizes small to put every path to work.
struct TextReadPlan {
  std::size_t piece_size = 128u << 10;    // bytes of the file a worker reads at a time (at least 64)
  // How many bytes the pieces in hand may grow by to hold records longer
  // than a piece; past it the rest of the file is read on the calling thread.
  std::size_t long_record_budget = 16u << 20;
  unsigned workers = default_workers();   // 0: everything on the calling thread
  std::uint64_t pieces_from = 16u << 20;  // files smaller than this are read on the calling thread

  static unsigned default_workers();
};

Status read_text_source(const std::string& path, char delimiter, TextFieldConverter convert,
                        const RowHandler& handler, const TextReadPlan& plan = {});

}  // namespace qv
