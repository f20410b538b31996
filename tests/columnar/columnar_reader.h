// Reads a written Parquet or Arrow IPC file back with a real reader
// (hyparquet or apache-arrow under Node) and returns what it found:
// {"columns":[{"name","type","nullable"}],"rows":[[...]]}.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::testing {

// `kind` is "parquet" or "arrow". On a reader failure the result holds
// {"error": <what the reader printed>}.
inline nlohmann::json read_columnar(const std::string& kind, const std::string& path) {
  const std::string command = std::string("'") + QV_NODE + "' '" + QV_COLUMNAR_READER + "' " + kind + " '" + path + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> chunk;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
    if (pclose(pipe) != 0) return nlohmann::json{{"error", output}};
  }
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (parsed.is_discarded()) return nlohmann::json{{"error", output}};
  return parsed;
}

}  // namespace qv::testing
