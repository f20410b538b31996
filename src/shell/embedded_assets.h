// The page's build folder compiled into the program: one entry per file, the
// file's bytes compressed with Brotli. The table is generated at build time by
// qv-embed-assets; AssetTable (asset_table.h) is the way to read it.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

struct EmbeddedAsset {
  std::string_view key;         // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view compressed;  // Brotli stream
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

}  // namespace qv
