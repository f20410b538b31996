// Bytes a page hands over ahead of a call, in pieces. A posted message's text
// is held four times over on this side (the engine's copies and the shell's
// UTF-8 one), and as JSON a byte takes four characters: a file's bytes as
// one JSON text would cost some sixteen times the file. So the page's bridge
// posts them first, as messages {bytesFor: the call's id, key, piece: a
// text of up to 1 MiB of characters U+0000 to U+00FF, one a byte}, and then
// the call itself without them; the call gets them as its argument `key`,
// an array of bytes, read as the command writes them.
//
// The pieces wait for their call, one call of each page at a time: a piece
// for another call, or a call with another id, drops the pieces held; so
// does the page's going.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page_message.h"

namespace qv {

// Arguments of a call handed over as bytes beside its text: each key with its bytes.
using HandedBytes = std::vector<std::pair<std::string, std::shared_ptr<ByteStream>>>;

class StagedBytes {
 public:
  // Keeps a piece of argument `key` of call `call_id` of page `page`. A piece
  // that holds a character past U+00FF spoils the call's bytes.
  void add_piece(std::uint64_t page, double call_id, const std::string& key, std::string_view piece);
  // The bytes held for call `call_id` of `page`, taken: none held gives an
  // empty list; spoiled ones give none.
  std::optional<HandedBytes> take(std::uint64_t page, double call_id);
  void drop(std::uint64_t page) { calls_.erase(page); }

 private:
  class HeldPieces;
  struct Call {
    double id = 0;
    bool spoiled = false;
    std::map<std::string, std::shared_ptr<HeldPieces>> arguments;
  };
  std::map<std::uint64_t, Call> calls_;
};

}  // namespace qv
