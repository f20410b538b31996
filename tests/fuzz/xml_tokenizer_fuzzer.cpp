// Differential check of the worksheet tokenizer: wherever expat accepts a
// document, the tokenizer must accept it too and report the same elements,
// attributes and character data, whatever the block boundaries.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reading/xlsx/fast_xml_scanner.h"
#include "xml_event_recorder.h"

using Recorder = qv::testing::XmlEventRecorder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  Recorder by_expat, by_tokenizer;
  const qv::Status expat = qv::parse_xml_text("part", xml, by_expat);
  by_expat.close_text();
  std::size_t at = 0;
  const std::size_t block = size > 0 ? (data[0] % 7) + 1 : 1;
  const qv::FastScanOutcome fast = qv::fast_scan_xml(
      "part",
      [&]() -> qv::Result<std::pair<const char*, std::size_t>> {
        const std::size_t n = std::min(block, size - at);
        const char* p = xml.data() + at;
        at += n;
        return std::pair<const char*, std::size_t>(p, n);
      },
      by_tokenizer);
  by_tokenizer.close_text();
  if (fast.needs_full_parser || !expat.is_ok()) return 0;
  if (!fast.status.is_ok()) {
    std::fprintf(stderr, "tokenizer refuses what expat accepts: %s\n", fast.status.message().c_str());
    std::abort();
  }
  if (by_expat.trace != by_tokenizer.trace) {
    std::fprintf(stderr, "different events\nexpat:     %s\ntokenizer: %s\n", by_expat.trace.c_str(), by_tokenizer.trace.c_str());
    std::abort();
  }
  return 0;
}
