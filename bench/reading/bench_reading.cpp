// Times the full read of a source file through read_source_rows (cells per
// second) and "read_excel"'s work (stream_workbook until "file-done"), each
// in a child process so that its peak memory is its own.
// Usage: bench_reading [--full-read-only] FILE...
//   --full-read-only: only the read_source_rows line for each file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loading/stream_workbook.h"
#include "reading/read_source_rows.h"

namespace {

struct CountingSink : qv::EventSink {
  std::size_t bytes = 0;
  bool done = false;
  void emit(std::string_view name, std::string payload) override {
    bytes += payload.size();
    if (name == "file-done") done = true;
  }
};

// Runs `work` in a child; prints its wall time, peak resident memory and what it reports.
template <typename Work>
void measure(const char* label, const std::string& path, Work work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string result = work(path);
    (void)!write(pipe_fds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  char buffer[512];
  const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer - 1);
  buffer[got > 0 ? got : 0] = '\0';
  close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-22s %-40s %8.2f s %8.1f MB  %s\n", label, path.c_str(), seconds, usage.ru_maxrss / 1024.0, buffer);
  std::fflush(stdout);
}

std::string full_read(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t cells = 0, rows = 0;
  const qv::Status status = qv::read_source_rows(path, [&](std::string_view, const std::vector<qv::CellValue>& row) {
    cells += row.size();
    ++rows;
    return qv::Status::ok();
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  char text[256];
  std::snprintf(text, sizeof text, "%llu rows, %llu cells, %.2f M cells/s, %.0f MB/s of input%s%s",
                static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cells), cells / seconds / 1e6,
                megabytes / seconds, status ? "" : ", failed: ", status ? "" : status.message().c_str());
  return text;
}

std::string read_excel(const std::string& path) {
  CountingSink sink;
  const qv::Status status = qv::stream_workbook(sink, path).status();
  char text[256];
  std::snprintf(text, sizeof text, "%zu payload bytes, file-done %s%s", sink.bytes, sink.done ? "sent" : "missing",
                status ? "" : (", failed: " + status.message()).c_str());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool full_read_only = argc > 1 && std::string(argv[1]) == "--full-read-only";
  if (full_read_only) first = 2;
  for (int i = first; i < argc; ++i) {
    measure("read_source_rows", argv[i], full_read);
    if (!full_read_only) measure("read_excel", argv[i], read_excel);
  }
  return 0;
}
