// A fresh folder under the test temp folder, removed with everything in it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace qv::testing {

class TempFolder {
 public:
  TempFolder() {
    // The process id together with a counter shared by every TempFolder keeps names apart both
    // within one run and across test processes running at once.
    static std::atomic<int> counter{0};
    path_ = ::testing::TempDir() + "qv-app-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // Clears any leftover folder with the same name first, so each TempFolder starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // Uses the error_code overload so that a failed removal cannot throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) {
  // Creates the parent folders first, so a path such as folder / "sub/x" can be written in a fresh
  // folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qv::testing
