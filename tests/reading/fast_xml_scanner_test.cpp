// The worksheet tokenizer against expat: the same events for the XML that
// worksheets use, the same refusals for malformed input, whatever the block
// boundaries.
#include "reading/xlsx/fast_xml_scanner.h"

#include <gtest/gtest.h>

#include "xml_event_recorder.h"

namespace qv {
namespace {

using Recorder = testing::XmlEventRecorder;

struct Parsed {
  bool ok;
  std::string trace;
  std::string message;
};

// Feeds xml to fast_scan_xml in blocks of block_size bytes, where the last block may be shorter.
// Once at reaches the end, each further call returns a zero-length block. Every input here is
// UTF-8, so the scanner must not hand off to the full parser.
Parsed with_fast_scanner(std::string_view xml, std::size_t block_size) {
  Recorder recorder;
  std::size_t at = 0;
  const FastScanOutcome outcome = fast_scan_xml("part.xml", [&]() -> Result<std::pair<const char*, std::size_t>> {
    const std::size_t size = std::min(block_size, xml.size() - at);
    const char* data = xml.data() + at;
    at += size;
    return std::pair<const char*, std::size_t>(data, size);
  }, recorder);
  recorder.close_text();
  EXPECT_FALSE(outcome.needs_full_parser);
  return {outcome.status.is_ok(), recorder.trace, outcome.status.is_ok() ? "" : outcome.status.message()};
}

Parsed with_expat(std::string_view xml) {
  Recorder recorder;
  const Status status = parse_xml_text("part.xml", xml, recorder);
  recorder.close_text();
  return {status.is_ok(), recorder.trace, status.is_ok() ? "" : status.message()};
}

TEST(FastXmlScanner, LongTextsComeInPiecesWithTheSameContent) {
  // Several megabytes of text with multi-byte characters, references and
  // CR LF pairs, cut into blocks that end anywhere within them.
  std::string run;
  while (run.size() < (5u << 20)) run += "caf\xC3\xA9 &amp; &#x20AC;\r\n\xF0\x9F\x98\x80 plain words ";
  const std::string xml = "<a><v>" + run + "</v><v>" + run + "&#65;</v></a>";
  const Parsed expected = with_expat(xml);
  ASSERT_TRUE(expected.ok) << expected.message;
  // The run is 39 bytes long. The sizes 1 MiB, 1 MiB plus one and 333333 put the block edges at
  // different offsets within it, including inside multi-byte characters, references and CR LF
  // pairs.
  for (std::size_t block : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{333333}}) {
    const Parsed got = with_fast_scanner(xml, block);
    EXPECT_TRUE(got.ok) << got.message;
    EXPECT_TRUE(got.trace == expected.trace) << "block " << block;
  }
  // A text past the pending limit still fails as one token.
  const std::string huge = "<a>\n" + std::string(65u << 20, 'x') + "</a>";
  EXPECT_EQ(with_fast_scanner(huge, 1u << 20).message, "Xml error: token too long in part.xml (line 1, column 4)");
}

TEST(FastXmlScanner, GivesTheSameEventsAsExpat) {
  // The documents cover an XML declaration, a byte-order mark, predefined and numeric references,
  // CR LF and lone CR in text and attributes, CDATA, comments, processing instructions, prefixed
  // names, whitespace-only text and an empty attribute value.
  const char* documents[] = {
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n<worksheet xmlns=\"u\" xmlns:r=\"v\"><sheetData><row r=\"1\" spans='1:2'><c r=\"A1\" t=\"s\"><v>0</v></c>"
      "<c r = \"B1\"\ts=\"3\"><v>1.5</v></c></row></sheetData></worksheet>",
      "\xEF\xBB\xBF<a x=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\">t&amp;u&#x20AC;&#128512;</a>",
      "<a b=\"line\r\nbreak\ttab\nlf\">one\r\ntwo\rthree</a>",
      "<a><![CDATA[<not a tag> & \r\n]]>after</a>",
      "<!-- lead --><a><?pi data?><!-- inner --><b/><b /></a><!-- tail -->\n",
      "<x:a xmlns:x=\"u\"><x:b x:attr=\"1\" plain=\"2\">caf\xC3\xA9</x:b></x:a>",
      "<a>  \n  </a>",
      "<a b=\"\"></a>",
      "<a>&#9;&#10;&#13;</a>",
  };
  for (const char* xml : documents) {
    const Parsed expected = with_expat(xml);
    ASSERT_TRUE(expected.ok) << xml << ": " << expected.message;
    // Blocks of 1, 3 and 7 bytes cut tokens at many points, while 1 MiB hands each document over
    // whole.
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
      const Parsed got = with_fast_scanner(xml, block);
      EXPECT_TRUE(got.ok) << xml << " (blocks of " << block << "): " << got.message;
      EXPECT_EQ(got.trace, expected.trace) << xml << " (blocks of " << block << ")";
    }
  }
}

TEST(FastXmlScanner, RefusesWhatExpatRefuses) {
  // Each document breaks one rule: tag nesting, unknown or declared entities, bad bytes, the
  // number of roots, attribute syntax, disallowed code points, a raw "<" in a value, an
  // unterminated reference, empty input or trailing junk.
  const char* documents[] = {
      "<a><b></a></b>",
      "<a>&nosuch;</a>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a>\x01</a>",
      "<a>\xFF</a>",
      "<a b=\"\xC0\xAF\"/>",
      "<a>",
      "<a></a><b></b>",
      "text<a/>",
      "<a b=c></a>",
      "<a b=\"1\"c=\"2\"></a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a b=\"<\"></a>",
      "<a>&amp</a>",
      "",
      "<a></a>junk",
  };
  for (const char* xml : documents) {
    EXPECT_FALSE(with_expat(xml).ok) << "expat accepts " << xml;
    for (std::size_t block : {std::size_t{1}, std::size_t{1} << 20}) {
      const Parsed got = with_fast_scanner(xml, block);
      EXPECT_FALSE(got.ok) << xml << " (blocks of " << block << ")";
      // rfind from position 0 can only match at the start, so this checks that the message begins
      // with the prefix.
      EXPECT_EQ(got.message.rfind("Xml error: ", 0), 0u) << got.message;
    }
  }
  EXPECT_EQ(with_fast_scanner("<a>\n<b>\n<!DOCTYPE x></b></a>", 4).message,
            "Xml error: document type declarations are not allowed in part.xml (line 3, column 1)");
  // A failure far along one long line tells its column, however the line was cut into blocks.
  std::string long_line = "<a>";
  for (int i = 0; i < 3000; ++i) long_line += "<b r=\"1\">x</b>";
  long_line += "</c>";
  for (std::size_t block : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    // "<a>" takes 3 columns and each "<b r=\"1\">x</b>" takes 14, so "</c>" starts at 3 + 3000 ×
    // 14 + 1 = 42004.
    EXPECT_EQ(with_fast_scanner(long_line, block).message, "Xml error: mismatched tag in part.xml (line 1, column 42004)")
        << "blocks of " << block;
  }
}

TEST(FastXmlScanner, LeavesOtherEncodingsToExpat) {
  using namespace std::string_view_literals;
  // A Latin-1 declaration and a UTF-16 byte-order mark. Each is given whole in one block, then as
  // a null zero-length block, and the scanner must pass it on without recording any event.
  for (std::string_view xml : {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"sv, "\xFF\xFE<\0a\0/\0>\0"sv}) {
    Recorder recorder;
    bool given = false;
    const FastScanOutcome outcome = fast_scan_xml("part.xml", [&]() -> Result<std::pair<const char*, std::size_t>> {
      if (given) return std::pair<const char*, std::size_t>(nullptr, 0);
      given = true;
      return std::pair<const char*, std::size_t>(xml.data(), xml.size());
    }, recorder);
    EXPECT_TRUE(outcome.needs_full_parser);
    EXPECT_TRUE(recorder.trace.empty());
  }
}

}  // namespace
}  // namespace qv
