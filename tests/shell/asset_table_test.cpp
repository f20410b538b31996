// The embedded page files: every file of the page's build is in the table and
// decompresses to its original bytes, with the content type the web view needs.
#include "shell/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "shell/mime_types.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Reads a whole file in binary mode, so the bytes are compared exactly as stored.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AssetTable, EveryBuiltFileIsServedWithItsBytes) {
  // QV_UI_DIST names the page build directory.
  const fs::path dist = QV_UI_DIST;
  ASSERT_TRUE(fs::is_directory(dist)) << dist;
  const AssetTable table = AssetTable::embedded();
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // Keys are "/" plus the path relative to the build directory with forward slashes, for example
    // /assets/x.js.
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    built.insert(key);
    Result<ServedAsset> served = table.serve(key);
    ASSERT_TRUE(served) << key << ": " << served.message();
    EXPECT_EQ(served.value().bytes, read_bytes(entry.path())) << key;
  }
  // Comparing the key sets shows that the table holds no entry the build lacks.
  std::set<std::string> keys;
  for (std::string_view key : table.keys()) keys.insert(std::string(key));
  EXPECT_EQ(keys, built);
}

TEST(AssetTable, HoldsThePagesScriptsAndPictures) {
  const AssetTable table = AssetTable::embedded();
  std::vector<std::string> required = {"/index.html", "/splash.html", "/splash.svg", "/logo.png",
                                       "/excel_import.png", "/upload.svg", "/folder.svg", "/sheet.svg"};
  // One icon per listed format, for example /pdf.svg.
  for (const char* format : {"pdf", "xlsx", "xls", "csv", "xml", "dbf", "readme", "rtf", "feather", "parquet", "txt",
                             "html", "json", "ods", "sql", "vcf"}) {
    required.push_back(std::string("/") + format + ".svg");
  }
  for (const auto& key : required) EXPECT_NE(table.find(key), nullptr) << key;

  bool script = false, style = false;
  // Script and style names carry a varying middle part, so only their /assets/index- start and
  // their extension are checked.
  for (std::string_view key : table.keys()) {
    script |= key.starts_with("/assets/index-") && key.ends_with(".js");
    style |= key.starts_with("/assets/index-") && key.ends_with(".css");
  }
  EXPECT_TRUE(script);
  EXPECT_TRUE(style);
}

TEST(AssetTable, ResolvesRequestPaths) {
  const AssetTable table = AssetTable::embedded();
  // Each request that is found must serve exactly these bytes.
  const std::string index = table.serve("/index.html").value().bytes;
  struct Case {
    const char* request;
    bool found;
  } cases[] = {
      {"/", true},           {"", true},        {"index.html", true},      {"/index.html?v=2", true},
      {"/index.html#x", true}, {"/%69ndex.html", true}, {"/missing.png", false}, {"/../index.html", false},
  };
  // The empty path and / map to index.html, a query or fragment is dropped, a percent escape is
  // decoded, and a path leaving the root with .. is refused.
  for (const auto& c : cases) {
    Result<ServedAsset> served = table.serve(c.request);
    EXPECT_EQ(served.is_ok(), c.found) << c.request;
    if (c.found && served) {
      EXPECT_EQ(served.value().bytes, index) << c.request;
      EXPECT_EQ(served.value().mime_type, "text/html");
    }
  }
}

// The stored bytes are not a valid compressed stream, so serve reports failure, and empty input
// also fails to decompress.
TEST(AssetTable, CorruptEntryFailsInsteadOfServingGarbage) {
  const EmbeddedAsset entries[] = {{"/broken.js", std::string_view("\x1b\x10\xff\xff not brotli", 14)}};
  const AssetTable table(entries);
  EXPECT_FALSE(table.serve("/broken.js"));
  EXPECT_FALSE(brotli_decompress(""));
}

// Extensions match regardless of case, a dot in a directory name does not count as an extension,
// and a path without one gets application/octet-stream.
TEST(MimeTypes, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/assets/index-abc.js", "text/javascript"}, {"/a.MJS", "text/javascript"}, {"/assets/i.css", "text/css"},
      {"/splash.html", "text/html"},               {"/logo.png", "image/png"},    {"/pdf.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},               {"/noext", "application/octet-stream"},
      {"/dir.v1/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for_path(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace qv
