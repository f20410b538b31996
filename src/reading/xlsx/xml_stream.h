// Streams one XML part of a package through expat. Element and attribute
// names reach the handler by their local name (the prefix dropped), so the
// transitional and the strict namespaces read alike. A document type
// declaration is refused: parts never need one, and refusing it rules out
// entity expansion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

// Parts never nest elements this deep; deeper input is refused rather than
// letting a parser's element stack grow with it.
inline constexpr std::size_t kMaxXmlDepth = 256;

struct XmlAttribute {
  std::string_view name;   // local name
  std::string_view value;
  bool prefixed = false;   // "r:id" is prefixed, "id" is not
};

class XmlAttributes {
 public:
  explicit XmlAttributes(const char** raw) : raw_(raw) {}
  // The value of the unprefixed attribute `local_name`, or of a prefixed one
  // when `prefixed` is set.
  std::optional<std::string_view> get(std::string_view local_name, bool prefixed = false) const;
  // Calls fn(local name, value, prefixed) for every attribute in order.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (const char** a = raw_; a[0] != nullptr; a += 2) {
      const std::string_view qualified(a[0]);
      const std::size_t colon = qualified.rfind(':');
      if (colon == std::string_view::npos) fn(qualified, std::string_view(a[1]), false);
      else fn(qualified.substr(colon + 1), std::string_view(a[1]), true);
    }
  }

 private:
  const char** raw_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view data) = 0;
  // Set by the handler to stop the parse with its own failure text.
  std::string failure;
};

// Parses the whole part through `handler`. Failures: the part's read error,
// "Xml error: ..." for malformed XML or a DOCTYPE, or the handler's failure.
Status parse_xml_part(const ZipPackage& package, const std::string& stored_name, std::uint64_t size_limit,
                      XmlHandler& handler);

// The same for a worksheet part, through the fast tokenizer (expat takes
// over for parts in an encoding other than UTF-8).
Status parse_worksheet_part(const ZipPackage& package, const std::string& stored_name, std::uint64_t size_limit,
                            XmlHandler& handler);

// Parses XML text already in memory.
Status parse_xml_text(std::string_view part_name, std::string_view xml, XmlHandler& handler);

// The local part of a qualified name ("x:sheet" gives "sheet").
inline std::string_view local_name(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

}  // namespace qv
