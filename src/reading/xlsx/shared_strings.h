// The workbook's shared string table, held in one block of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

class SharedStrings {
 public:
  // Reads the table from `part` (rich-text runs joined, phonetic runs left out).
  static Result<SharedStrings> read(const ZipPackage& package, const std::string& part);

  std::size_t size() const { return ends_.size(); }
  // The string at `index`; nullopt past the end.
  std::optional<std::string_view> at(std::size_t index) const {
    if (index >= ends_.size()) return std::nullopt;
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }

  void append(std::string_view text);

 private:
  std::string text_;
  std::vector<std::uint64_t> ends_;
};

}  // namespace qv
