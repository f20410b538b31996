/*
 * Builds the shared string table by streaming the part's XML through a handler. Each si item
 * gathers the unescaped text of its t elements, skipping any inside rPh runs, and is appended to
 * the table when si ends. The table keeps every string in one text buffer with one end offset per
 * string, and read trims their spare capacity once parsing is done.
 */
#include "reading/xlsx/shared_strings.h"

#include "reading/reader_texts.h"
#include "reading/xlsx/ooxml_text.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {
namespace {

// The table is held whole; past this its XML is refused as a bomb.
constexpr std::uint64_t kSharedStringsPartLimit = 2ull << 30;
// A cap on the raw text of one t element, checked as each chunk arrives.
constexpr std::size_t kMaxStringBytes = 32u << 20;

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& table) : table_(table) {}

  void start(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      in_item_ = true;
      item_.clear();
    } else if (name == "rPh") {
      // A depth count rather than a flag, so a nested rPh does not end the skipping early.
      ++phonetic_depth_;
    } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
      in_text_ = true;
      raw_.clear();
    }
  }
  void end(std::string_view name) override {
    if (name == "t" && in_text_) {
      in_text_ = false;
      append_unescaped_ooxml_text(item_, raw_);
    } else if (name == "rPh") {
      if (phonetic_depth_ > 0) --phonetic_depth_;
    } else if (name == "si") {
      in_item_ = false;
      table_.append(item_);
    }
  }
  void text(std::string_view data) override {
    if (!in_text_) return;
    // The limit is on the still-escaped text, so a run of escapes fails here even if it would
    // decode shorter.
    if (raw_.size() + data.size() > kMaxStringBytes) {
      failure = reader_texts::workbook_invalid("a shared string is longer than " + std::to_string(kMaxStringBytes) +
                                               " bytes");
      return;
    }
    raw_.append(data);
  }

 private:
  SharedStrings& table_;
  bool in_item_ = false;
  bool in_text_ = false;
  int phonetic_depth_ = 0;
  std::string item_;
  std::string raw_;
};

}  // namespace

void SharedStrings::append(std::string_view text) {
  text_.append(text);
  // Appending "ab" then "c" gives text "abc" and ends {2, 3}; at(1) then starts at 2 with length
  // 1, giving "c". An empty si adds a repeated end, so indices stay in step with the file.
  ends_.push_back(text_.size());
}

Result<SharedStrings> SharedStrings::read(const ZipPackage& package, const std::string& part) {
  SharedStrings table;
  SharedStringsHandler handler(table);
  if (Status status = parse_xml_part(package, part, kSharedStringsPartLimit, handler); !status) return status;
  table.text_.shrink_to_fit();
  table.ends_.shrink_to_fit();
  return table;
}

}  // namespace qv
