// Records XML parse events as one text, for comparing two parsers. Adjacent
// character data is joined, since parsers split it differently.
#pragma once

#include <string>

#include "reading/xlsx/xml_stream.h"

namespace qv::testing {

class XmlEventRecorder : public XmlHandler {
 public:
  std::string trace;
  void start(std::string_view name, const XmlAttributes& attributes) override {
    close_text();
    trace += "<" + std::string(name);
    attributes.for_each([&](std::string_view n, std::string_view v, bool prefixed) {
      trace += " " + std::string(prefixed ? "p:" : "") + std::string(n) + "=[" + std::string(v) + "]";
    });
    trace += ">";
  }
  void end(std::string_view name) override {
    close_text();
    trace += "</" + std::string(name) + ">";
  }
  void text(std::string_view data) override { text_ += data; }
  void close_text() {
    if (!text_.empty()) trace += "{" + text_ + "}";
    text_.clear();
  }

 private:
  std::string text_;
};

}  // namespace qv::testing
