#include "formats/dbf_row_spool.h"

#include <cstdint>

namespace qv {
namespace {

// Reads one spooled row at a time.
class SpooledRows {
 public:
  explicit SpooledRows(std::string_view bytes) : bytes_(bytes) {}

  // The next row's texts into `texts`; false when the bytes end inside it
  // or there is none.
  bool next(std::vector<std::string_view>& texts) {
    std::uint64_t count = 0;
    if (!read_count(count)) return false;
    texts.clear();
    for (std::uint64_t k = 0; k < count; ++k) {
      if (at_ == bytes_.size()) return false;
      const std::size_t length = static_cast<unsigned char>(bytes_[at_++]);
      if (bytes_.size() - at_ < length) return false;
      texts.push_back(bytes_.substr(at_, length));
      at_ += length;
    }
    return true;
  }

 private:
  bool read_count(std::uint64_t& count) {
    for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      count |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80u) == 0) return true;
    }
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

void append_dbf_spooled_row(std::string& out, std::size_t texts) {
  while (texts >= 0x80) {
    out += static_cast<char>((texts & 0x7F) | 0x80);
    texts >>= 7;
  }
  out += static_cast<char>(texts);
}

void append_dbf_spooled_text(std::string& out, std::string_view text) {
  const std::string_view kept = utf8_prefix(text, kDbfMaxFieldLength);
  out += static_cast<char>(kept.size());
  out += kept;
}

Status append_dbf_spooled_records(std::string& out, std::string_view rows, std::size_t skip, std::size_t count,
                                  const std::vector<DbfField>& fields, std::vector<std::string_view>& texts,
                                  std::string_view damaged) {
  SpooledRows spooled(rows);
  for (std::size_t r = 0; r < skip; ++r) {
    if (!spooled.next(texts)) return Status::failure(std::string(damaged));
  }
  // The records are laid out in place: the whole stretch filled with spaces,
  // then each text copied to its field.
  const std::size_t record_length = dbf_record_length(fields);
  const std::size_t start = out.size();
  out.resize(start + count * record_length, ' ');
  char* record = out.data() + start;
  for (std::size_t r = 0; r < count; ++r, record += record_length) {
    if (!spooled.next(texts)) {
      out.resize(start);
      return Status::failure(std::string(damaged));
    }
    place_dbf_record_of(record, fields, texts.size(), [&texts](std::size_t k) { return texts[k]; });
  }
  return Status::ok();
}

}  // namespace qv
