// The floor for reading a workbook: inflates one part of a package
// in-process, output discarded, once with zlib and once with ISA-L. The
// compressed bytes are read into memory first, so only the inflating is timed.
// Usage: inflate_floor FILE.xlsx [PART] (PART defaults to xl/worksheets/sheet1.xml)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <zip.h>
#include <zlib.h>

namespace {

// Size of the scratch buffer that both decoders fill and overwrite on each pass; the inflated
// bytes are only counted, never kept.
constexpr std::size_t kOutputSize = 1 << 20;

// Returns the part's still-compressed bytes, or an empty vector when the archive won't open, the
// part is missing, it isn't deflated, or the read comes up short. inflated_size receives the
// part's uncompressed size, which timed() uses as the expected total.
std::vector<unsigned char> raw_entry(const char* path, const char* part, std::uint64_t& inflated_size) {
  int code = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &code);
  if (archive == nullptr) return {};
  zip_stat_t stat;
  std::vector<unsigned char> bytes;
  if (zip_stat(archive, part, 0, &stat) == 0 && stat.comp_method == ZIP_CM_DEFLATE) {
    // ZIP_FL_COMPRESSED hands back the raw deflate stream, so libzip does no inflating of its own.
    zip_file_t* file = zip_fopen(archive, part, ZIP_FL_COMPRESSED);
    bytes.resize(stat.comp_size);
    if (file == nullptr || zip_fread(file, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
    if (file != nullptr) zip_fclose(file);
    inflated_size = stat.size;
  }
  // The archive was opened read-only, so it is discarded rather than closed; nothing is written
  // back.
  zip_discard(archive);
  return bytes;
}

std::uint64_t inflate_zlib(std::vector<unsigned char>& in) {
  z_stream stream{};
  // Negative window bits select raw deflate with no zlib header, which is the form entries take
  // inside a zip.
  inflateInit2(&stream, -15);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kOutputSize]);
  stream.next_in = in.data();
  stream.avail_in = static_cast<uInt>(in.size());
  std::uint64_t total = 0;
  for (;;) {
    stream.next_out = out.get();
    stream.avail_out = kOutputSize;
    const int code = inflate(&stream, Z_NO_FLUSH);
    // The output is counted before the code is checked, so the last pass, which returns
    // Z_STREAM_END, is included. Any other code, including an error, also ends the loop.
    total += kOutputSize - stream.avail_out;
    if (code != Z_OK) break;
  }
  inflateEnd(&stream);
  return total;
}

std::uint64_t inflate_isal(std::vector<unsigned char>& in) {
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  std::unique_ptr<unsigned char[]> out(new unsigned char[kOutputSize]);
  state->next_in = in.data();
  state->avail_in = static_cast<std::uint32_t>(in.size());
  std::uint64_t total = 0;
  // ISA-L marks the end of the stream through block_state rather than through a return code.
  while (state->block_state != ISAL_BLOCK_FINISH) {
    state->next_out = out.get();
    state->avail_out = kOutputSize;
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) break;
    total += kOutputSize - state->avail_out;
    // Stops when a pass produced nothing and no input remains, so truncated data cannot make the
    // loop spin.
    if (state->avail_out == kOutputSize && state->avail_in == 0) break;
  }
  return total;
}

// Prints the time, the bytes produced and the throughput, with "(short!)" when the total differs
// from the size the archive recorded.
template <typename Inflate>
void timed(const char* label, std::vector<unsigned char>& in, std::uint64_t expected, Inflate inflate) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t total = inflate(in);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-22s %8.2f s  %llu bytes%s, %.0f MB/s\n", label, seconds, static_cast<unsigned long long>(total),
              total == expected ? "" : " (short!)", total / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_floor FILE.xlsx [PART]\n");
    return 2;
  }
  const char* part = argc > 2 ? argv[2] : "xl/worksheets/sheet1.xml";
  std::uint64_t size = 0;
  std::vector<unsigned char> in = raw_entry(argv[1], part, size);
  if (in.empty()) {
    std::fprintf(stderr, "%s: no deflated part %s\n", argv[1], part);
    return 1;
  }
  // Both decoders read the same compressed buffer, and neither writes to it.
  timed("floor zlib", in, size, inflate_zlib);
  timed("floor ISA-L", in, size, inflate_isal);
  return 0;
}
