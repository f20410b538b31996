// "save_pdf_file" as the page calls it: the bytes of its `data` read while the
// message is parsed (the command's name first, as the page's bridge writes
// it) or from the parsed array (the name after the arguments), with the same
// answers either way, and bytes handed over as a stream, written as they are
// read.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/router.h"
#include "app/save_pdf_file_command.h"
#include "call_capture.h"
#include "core/page_message.h"
#include "temp_folder.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::failed_answer;
using testing::make_call;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Routes the call that `message` holds and gives its answer.
testing::Answer answer_of(PageMessage message) {
  auto made = make_call(message.value["cmd"], std::move(message.value["args"]));
  made.call.cells = std::move(message.cells);
  EXPECT_TRUE(route_command(std::move(made.call)));
  EXPECT_TRUE(made.reply->answered()) << "answered before the router returns";
  return made.reply->wait();
}

TEST(SavePdfFileCall, TheBytesReadFromTheMessageAreThoseOfTheParsedArray) {
  struct Case {
    const char* data;
    std::string failure;  // empty: the file is written with `written`
    std::string written;
  } cases[] = {
      {"[37,80,68,70,0,255]", "", std::string("%PDF\0\xff", 6)},
      {"[]", "", ""},
      {"[ 1 , 2 ]", "", "\x01\x02"},
      {"[0,256]", "invalid value: integer `256`, expected an unsigned 8-bit integer"},
      {"[1,-1]", "invalid value: integer `-1`, expected an unsigned 8-bit integer"},
      {"[1,18446744073709551616]", "invalid type: floating point `18446744073709551616.0`, expected an unsigned 8-bit integer"},
      {"[1.0]", "invalid type: floating point `1.0`, expected an unsigned 8-bit integer"},
      {R"([1,"a",3])", "invalid type: string \"a\", expected an unsigned 8-bit integer"},
      {"[1,null]", "invalid type: null, expected an unsigned 8-bit integer"},
      {"[1,true]", "invalid type: boolean `true`, expected an unsigned 8-bit integer"},
      {"[1,[2,[3]],400]", "invalid type: sequence, expected an unsigned 8-bit integer"},
      {R"([1,{"a":[1]}])", "invalid type: map, expected an unsigned 8-bit integer"},
      {"5", "invalid type: integer `5`, expected a sequence"},
      {R"({"0":1})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder / "sub/out.pdf";
    const std::string path_json = json(path).dump();
    const std::string command_first =
        R"({"id":1,"cmd":"save_pdf_file","args":{"path":)" + path_json + R"(,"data":)" + c.data + "}}";
    const std::string command_last =
        R"({"id":1,"args":{"path":)" + path_json + R"(,"data":)" + c.data + R"(},"cmd":"save_pdf_file"})";

    PageMessage read_ahead = parse_page_message(command_first);
    const bool is_array = std::string_view(c.data).starts_with("[");
    EXPECT_EQ(read_ahead.cells.bytes.size(), is_array ? 1u : 0u) << c.data;
    EXPECT_TRUE(parse_page_message(command_last).cells.bytes.empty()) << c.data;

    for (const std::string& message : {command_first, command_last}) {
      const testing::Answer answer = answer_of(parse_page_message(message));
      if (c.failure.empty()) {
        EXPECT_EQ(answer, testing::ok_answer("null")) << message;
        EXPECT_EQ(read_text(path), c.written) << message;
      } else {
        EXPECT_EQ(answer, failed_answer("invalid args `data` for command `save_pdf_file`: " + c.failure)) << message;
        EXPECT_FALSE(std::filesystem::exists(folder / "sub")) << "nothing is created: " << message;
      }
    }
  }
}

// Gives `content` in pieces of `piece` bytes, then fails with "cut off" when
// `fails` is set.
class PiecesStream : public ByteStream {
 public:
  PiecesStream(std::string content, std::size_t piece, bool fails)
      : content_(std::move(content)), piece_(piece), fails_(fails) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    ++reads_;
    if (at_ == content_.size() && fails_) return Result<std::size_t>::failure("cut off");
    const std::size_t count = std::min({piece_, out.size(), content_.size() - at_});
    std::copy_n(content_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
    at_ += count;
    return Result<std::size_t>(count);
  }
  int reads() const { return reads_; }

 private:
  std::string content_;
  std::size_t piece_;
  bool fails_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

TEST(SavePdfFileCall, BytesHandedOverAsAStreamAreWrittenAsTheyAreRead) {
  TempFolder folder;
  const std::string path = folder / "new/out.pdf";
  std::string content(3 * 1024 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);

  auto stream = std::make_shared<PiecesStream>(content, 700 * 1024, false);
  auto made = make_call("save_pdf_file", json{{"path", path}});
  put_byte_stream(made.call.args, "data", stream, made.call.cells);
  ASSERT_TRUE(route_command(std::move(made.call)));
  EXPECT_EQ(made.reply->wait(), testing::ok_answer("null"));
  EXPECT_EQ(read_text(path), content);
  EXPECT_GT(stream->reads(), 5) << "read in pieces, not whole";

  // A stream that breaks off fails the save and leaves the file as it was.
  PiecesStream broken("partial content", 4, true);
  EXPECT_EQ(save_file_stream(path, broken).message(), "cut off");
  EXPECT_EQ(read_text(path), content);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "new"), {}), 1) << "no temporary file left";
}

}  // namespace
}  // namespace qv
