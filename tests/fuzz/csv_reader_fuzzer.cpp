// Feeds arbitrary bytes to the text-source reader as a CSV or TSV file and to
// the loader; neither may crash, hang or grow without bound. The reader's
// records, typed rows and failure text must be those of the byte-wise
// reference reader, with the default block, with a small one, and read in
// small pieces on worker threads.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "loading/stream_workbook.h"
#include "reading/read_source_rows.h"
#include "reading/text/csv_record_reader.h"
#include "reading/text/read_text_source.h"
#include "reference_csv_reader.h"

namespace {

struct NullSink : qv::EventSink {
  void emit(std::string_view, std::string) override {}
};

const std::string& temp_file(bool tabs) {
  static const std::string csv = "/tmp/qv-fuzz-" + std::to_string(getpid()) + ".csv";
  static const std::string tsv = "/tmp/qv-fuzz-" + std::to_string(getpid()) + ".tsv";
  return tabs ? tsv : csv;
}

bool same_value(const qv::CellValue& a, const qv::CellValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return std::memcmp(x, &y, sizeof y) == 0;
  }
  return a == b;
}

// The records of the block reader with a small block against the reference's.
void compare_records(const std::string& path, char delimiter) {
  auto block = qv::CsvRecordReader::open(path, delimiter, 64);
  auto reference = qv::testing::ReferenceCsvReader::open(path, delimiter);
  if (!block || !reference) __builtin_trap();
  for (;;) {
    const auto got = block.value()->next();
    const auto expected = reference.value()->next();
    if (static_cast<int>(got) != static_cast<int>(expected)) __builtin_trap();
    if (got == qv::CsvRecordReader::Step::End) return;
    if (got == qv::CsvRecordReader::Step::Failed) {
      if (block.value()->failure_text() != reference.value()->failure_text()) __builtin_trap();
      return;
    }
    if (block.value()->field_count() != reference.value()->field_count()) __builtin_trap();
    for (std::size_t i = 0; i < block.value()->field_count(); ++i) {
      if (block.value()->field(i) != reference.value()->field(i)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool tabs = size > 0 && (data[0] & 1);
  const std::string& path = temp_file(tabs);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const auto expected = qv::testing::reference_read_rows(path, tabs ? '\t' : ',', qv::testing::reference_field_to_json);
  std::size_t rows = 0, width = 0;
  const qv::Status status = qv::read_source_rows(path, [&](std::string_view, const std::vector<qv::CellValue>& row) {
    if (rows == 0) width = row.size();
    if (row.size() != width) __builtin_trap();  // every record has the first record's field count
    if (rows >= expected.rows.size() || row.size() != expected.rows[rows].size()) __builtin_trap();
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!same_value(row[i], expected.rows[rows][i])) __builtin_trap();
    }
    ++rows;
    return qv::Status::ok();
  });
  if (rows != expected.rows.size() || status.is_ok() != expected.status.is_ok() ||
      (!status.is_ok() && status.message() != expected.status.message())) __builtin_trap();
  compare_records(path, tabs ? '\t' : ',');

  // The same rows read in small pieces on worker threads.
  qv::TextReadPlan pieces;
  pieces.piece_size = 64;
  pieces.workers = 2;
  pieces.pieces_from = 0;
  std::size_t piece_rows = 0;
  const qv::Status in_pieces = qv::read_text_source(
      path, tabs ? '\t' : ',', qv::csv_field_to_json,
      [&](std::string_view, const std::vector<qv::CellValue>& row) {
        if (piece_rows >= expected.rows.size() || row.size() != expected.rows[piece_rows].size()) __builtin_trap();
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (!same_value(row[i], expected.rows[piece_rows][i])) __builtin_trap();
        }
        ++piece_rows;
        return qv::Status::ok();
      },
      pieces);
  if (piece_rows != expected.rows.size() || in_pieces.is_ok() != expected.status.is_ok() ||
      (!in_pieces.is_ok() && in_pieces.message() != expected.status.message())) __builtin_trap();
  NullSink sink;
  (void)qv::stream_workbook(sink, path);
  return 0;
}
