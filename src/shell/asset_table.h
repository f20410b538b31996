// Looks up and decompresses the embedded page files.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/embedded_assets.h"

namespace qv {

struct ServedAsset {
  std::string mime_type;
  std::string bytes;  // decompressed
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries);
  // The table compiled into this program.
  static AssetTable embedded();

  std::vector<std::string_view> keys() const;
  const EmbeddedAsset* find(std::string_view key) const;

  // The entry for a request path of the program's origin ("/" and "" mean
  // "/index.html"; a query or fragment is ignored; the path is percent-decoded).
  // Fails with a not-found text when no entry has that key, or when the entry
  // cannot be decompressed.
  Result<ServedAsset> serve(std::string_view request_path) const;

 private:
  std::span<const EmbeddedAsset> entries_;
};

// Decompresses one Brotli stream; fails on a corrupt or truncated stream.
Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace qv
