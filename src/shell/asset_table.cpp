/*
 * Serves the embedded page files. The table holds a non-owning span of compressed entries. serve()
 * turns a request path into a key, finds the entry by a linear scan, passes its bytes to
 * brotli_decompress, and pairs the result with a MIME type chosen from the key.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include "shell/mime_types.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' followed by two hex digits becomes that byte ("%20" gives a space). Any other '%' is
// copied as is, so "%4G" and a trailing "%4" stay unchanged.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

AssetTable AssetTable::embedded() {
  return AssetTable(std::span<const EmbeddedAsset>(kEmbeddedAssets, kEmbeddedAssetCount));
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(entries_.size());
  for (const auto& entry : entries_) keys.push_back(entry.key);
  return keys;
}

const EmbeddedAsset* AssetTable::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    // The first entry with exactly this key wins; matching is case-sensitive.
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

Result<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  const size_t end = request_path.find_first_of("?#");
  std::string key = percent_decode(request_path.substr(0, end));
  // Example: "/docs/a%20b.html?x=1" becomes "/docs/a b.html". "" and "/" become "/index.html", and
  // "app.js" gets a leading slash to read "/app.js".
  if (key.empty() || key == "/") key = "/index.html";
  if (key.front() != '/') key.insert(key.begin(), '/');
  const EmbeddedAsset* entry = find(key);
  if (!entry) return Result<ServedAsset>::failure(texts::asset_not_found(key));
  Result<std::string> bytes = brotli_decompress(entry->compressed);
  if (!bytes) return Result<ServedAsset>::failure(texts::asset_corrupt(key, bytes.message()));
  return ServedAsset{std::string(mime_type_for_path(key)), bytes.take()};
}

Result<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return Result<std::string>::failure("out of memory");
  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buffer[65536];
  // Each pass decodes into the 64 KiB buffer and appends what it filled. The loop ends on success,
  // on error, or when the decoder needs more input than remains.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  }
  // Success also requires that all input was used, so bytes after the end of the stream fail the
  // call.
  const bool ok = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  // The error text is read before the decoder state is destroyed, because it comes from that
  // state.
  const std::string error = result == BROTLI_DECODER_RESULT_ERROR
                                ? BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state))
                                : "truncated stream";
  BrotliDecoderDestroyInstance(state);
  if (!ok) return Result<std::string>::failure(error);
  return out;
}

}  // namespace qv
