// The block-wise text reader against the byte-wise reference reader: the same
// records, field by field, the same typed values, kind by kind, and the same
// failure texts, over hand-made cases, generated files and the CSV fuzzer's
// corpus, at several block sizes so that records fall across block ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "cell_value_printing.h"
#include "package_builder.h"
#include "reading/read_source_rows.h"
#include "reading/text/block_masks.h"
#include "reading/text/csv_record_reader.h"
#include "reading/text/read_text_source.h"
#include "reference_csv_reader.h"

namespace qv {
namespace {

using testing::ReferenceCsvReader;
using testing::temp_path;
using testing::write_file;

struct Records {
  std::vector<std::vector<std::string>> records;
  std::string failure;  // empty when the reading ended well
};

Records read_with_block_reader(const std::string& path, char delimiter, std::size_t block_size) {
  Records out;
  auto opened = CsvRecordReader::open(path, delimiter, block_size);
  if (!opened) return {{}, opened.message()};
  CsvRecordReader& reader = *opened.value();
  for (;;) {
    const auto step = reader.next();
    if (step == CsvRecordReader::Step::End) return out;
    if (step == CsvRecordReader::Step::Failed) {
      out.failure = reader.failure_text();
      return out;
    }
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < reader.field_count(); ++i) fields.emplace_back(reader.field(i));
    out.records.push_back(std::move(fields));
  }
}

Records read_with_reference(const std::string& path, char delimiter) {
  Records out;
  auto opened = ReferenceCsvReader::open(path, delimiter);
  if (!opened) return {{}, opened.message()};
  ReferenceCsvReader& reader = *opened.value();
  for (;;) {
    const auto step = reader.next();
    if (step == ReferenceCsvReader::Step::End) return out;
    if (step == ReferenceCsvReader::Step::Failed) {
      out.failure = reader.failure_text();
      return out;
    }
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < reader.field_count(); ++i) fields.emplace_back(reader.field(i));
    out.records.push_back(std::move(fields));
  }
}

// The same kind and the same value; floats bit for bit (so -0.0 is not 0.0).
bool same_value(const CellValue& a, const CellValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return std::memcmp(x, &y, sizeof y) == 0;
  }
  return a == b;
}

std::string outcome_text(const Status& status) { return status.is_ok() ? "" : status.message(); }

// Compares the two readers on one file, at every block size, and the typed
// rows that the text source hands out, read front to back and in pieces,
// with what the first reader and typing gave.
void expect_same_reading(const std::string& bytes, const std::string& label) {
  for (const char delimiter : {',', '\t'}) {
    const std::string path = temp_path(delimiter == ',' ? "differential.csv" : "differential.tsv");
    write_file(path, bytes);
    const Records expected = read_with_reference(path, delimiter);
    for (const std::size_t block : {std::size_t{64}, std::size_t{100}, std::size_t{4096},
                                    CsvRecordReader::kDefaultBlockSize}) {
      const Records got = read_with_block_reader(path, delimiter, block);
      ASSERT_EQ(got.failure, expected.failure) << label << " block " << block;
      ASSERT_EQ(got.records, expected.records) << label << " block " << block;
    }
    const auto reference = testing::reference_read_rows(path, delimiter, testing::reference_field_to_json);
    // Front to back on this thread, and in pieces on workers: tiny pieces
    // put records, quoted fields, doubled quotes and CR LF pairs across
    // piece ends, and records over several pieces.
    TextReadPlan front_to_back;
    front_to_back.workers = 0;
    TextReadPlan pieces;
    pieces.piece_size = 64;
    pieces.workers = 3;
    pieces.pieces_from = 0;
    TextReadPlan more_workers = pieces;
    more_workers.piece_size = 200;
    more_workers.workers = 7;
    more_workers.long_record_budget = 1000;  // longer records end the reading in pieces
    for (const TextReadPlan& plan : {front_to_back, pieces, more_workers}) {
      std::vector<std::vector<CellValue>> rows;
      const Status status = read_text_source(path, delimiter, csv_field_to_json,
                                             [&](std::string_view sheet, const std::vector<CellValue>& row) {
                                               EXPECT_EQ(sheet, "Data");
                                               rows.push_back(row);
                                               return Status::ok();
                                             }, plan);
      const std::string how =
          label + (plan.workers == 0 ? " front to back" : " in pieces of " + std::to_string(plan.piece_size));
      ASSERT_EQ(outcome_text(status), outcome_text(reference.status)) << how;
      ASSERT_EQ(rows.size(), reference.rows.size()) << how;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), reference.rows[r].size()) << how << " row " << r;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          EXPECT_TRUE(same_value(rows[r][c], reference.rows[r][c]))
              << how << " row " << r << " cell " << c << ": " << ::testing::PrintToString(rows[r][c]) << " vs "
              << ::testing::PrintToString(reference.rows[r][c]);
        }
      }
    }
  }
}

TEST(TextReaderDifferential, HandMadeCases) {
  const std::string long_field(5000, 'x');
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "\xEF\xBB\xBF\"a\",b\n",
      "a,b,c\n1,2.5,\"x\ny\"\n",
      "\xEF\xBB\xBF\x01x\t\"q\"\"q\"\r\n-0\t1e-400\r",
      "a,b\r\n1,2\r\n\r\n\r\n3,4",
      "a,b\r1,2\r",
      "\n\n\r\r\n",
      "\"abc\ndef",
      "\"ab\"\"",
      "\"ab\"",
      "\"ab\"cd\"e,f\n1,2\n",
      "ab\"c,\"d\"e\n",
      "\"\",\"\"\"\"\n,\n",
      "a,\n,b\n,\n",
      "a,b\nc\n",
      "a\nb,c\n",
      "\"a\r\nb\",c\r\nd\n",
      "caf\xC3\xA9,\xE2\x82\xAC\n",
      "\xC3,\xA9\n",
      "ok\nx\xFFy\n",
      "a,\xE2\x82",
      "\"q\xC3\xA9\"\"\xFF\"\n",
      "x\xED\xA0\x80\n",
      std::string("\"\r\0\0\n\"\r\n\b\r\n\"D\xBF", 17),
      long_field + "," + long_field + "\n\"" + long_field + "\"\"" + long_field + "\"," + long_field + "\n",
      "\"" + long_field + "\n" + long_field + "\"tail," + long_field,
      "007,-0,+5,-0.0,1.,.5,1e5,1E+5,-inf,+Infinity,nan,NaN,inf,infinity,9223372036854775807,-9223372036854775808,"
      "9223372036854775808,1e400,1e-400,0x10,1_0,1.2.3, 1,1 ,--1,+-1,12345678901234567,1234567890.12345,"
      "123456789012345.6,0.000000000000001,99999999999999999999,1.7976931348623157e308,4.9e-324,e5,.e5,5e,true\n",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) expect_same_reading(cases[i], "case " + std::to_string(i));
}

// Random files over an alphabet heavy in the bytes that carry structure.
TEST(TextReaderDifferential, RandomBytes) {
  std::mt19937 random(15);
  const char alphabet[] = {',', '\t', '"', '"', '\r', '\n', 'a', 'i', 'n', 'f', '1', '7', '0', '.', '-', '+', 'e',
                           ' ', '\xC3', '\xA9', '\xFF', '\xEF', '\xBB', '\xBF', '\xE2', '\x82', '\xAC'};
  for (int file = 0; file < 300; ++file) {
    const std::size_t size = random() % (file < 200 ? 200 : 3000);
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += alphabet[random() % sizeof alphabet];
    expect_same_reading(bytes, "random file " + std::to_string(file));
  }
}

// Well-formed files of typed fields, quoted fields with doubled quotes and
// line breaks, every line end, blank lines, and a ragged record at the end.
TEST(TextReaderDifferential, GeneratedFiles) {
  std::mt19937 random(4180);
  const char* line_ends[] = {"\n", "\r\n", "\r"};
  for (int file = 0; file < 40; ++file) {
    std::string bytes = file % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const int columns = 1 + static_cast<int>(random() % 12);
    const int records = 1 + static_cast<int>(random() % 200);
    const char delimiter = file % 2 == 0 ? ',' : '\t';
    for (int r = 0; r < records; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (c > 0) bytes += delimiter;
        switch (random() % 9) {
          case 0: bytes += std::to_string(static_cast<std::int64_t>(random()) - (1 << 30)); break;
          case 1: bytes += std::to_string(random() % 100000) + "." + std::to_string(random() % 1000); break;
          case 2: bytes += "\"say \"\"" + std::to_string(random()) + "\"\"\""; break;
          case 3: bytes += "\"two" + std::string(line_ends[random() % 3]) + "lines" + delimiter + "\""; break;
          case 4: break;  // empty
          case 5: bytes += "caf\xC3\xA9 " + std::to_string(random() % 50); break;
          case 6: bytes += std::string(random() % 3000, 'w'); break;
          case 7: bytes += "-" + std::to_string(random()) + "e-" + std::to_string(random() % 30); break;
          default: bytes += "\"" + std::string(random() % 200, 'q') + "\""; break;
        }
      }
      bytes += line_ends[(file + r) % 3];
      if (random() % 10 == 0) bytes += line_ends[random() % 3];
    }
    if (file % 5 == 4) bytes += "ragged" + std::string(1, delimiter) + "end\n";
    expect_same_reading(bytes, "generated file " + std::to_string(file));
  }
}

// Many short records, so that a file makes many pieces, with a fault late in
// the file: its record and line must be counted over all pieces before it.
TEST(TextReaderDifferential, LateFaultsAfterManyPieces) {
  std::mt19937 random(1021);
  const char* line_ends[] = {"\n", "\r\n", "\r"};
  const char* faults[] = {"", "short\n", "x\xFF,y,z\n", "\"open,z", "\"a\r\nb\"\"\",\xC3\xA9,\"\"\n"};
  for (int file = 0; file < 30; ++file) {
    std::string bytes = file % 3 == 0 ? "\xEF\xBB\xBF" : "";
    const int records = 200 + static_cast<int>(random() % 800);
    for (int r = 0; r < records; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (c > 0) bytes += ',';
        switch (random() % 6) {
          case 0: bytes += std::to_string(random() % 100000); break;
          case 1: bytes += "\"q,\"\"" + std::string(line_ends[random() % 3]) + "\""; break;
          case 2: bytes += "1." + std::to_string(random() % 100); break;
          case 3: bytes += "ab\"c"; break;
          case 4: break;
          default: bytes += "\"\"\"\""; break;
        }
      }
      bytes += line_ends[random() % 3];
      if (random() % 20 == 0) bytes += "\r\n\n";
    }
    bytes += faults[file % std::size(faults)];
    expect_same_reading(bytes, "late fault file " + std::to_string(file));
  }
}

TEST(TextReaderDifferential, FuzzerCorpus) {
  const std::filesystem::path corpus = QV_CSV_FUZZ_CORPUS;
  if (!std::filesystem::is_directory(corpus)) {
    // A build with the fuzzers runs this once they have ended (CTest fixture).
    if (QV_FUZZ_CORPORA_REQUIRED) FAIL() << "the CSV fuzzer left no corpus at " << corpus;
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expect_same_reading(bytes, entry.path().filename().string());
    if (++files == 2000) break;
  }
  if (QV_FUZZ_CORPORA_REQUIRED) EXPECT_GT(files, 0u) << "the CSV fuzzer's corpus at " << corpus << " is empty";
}

// Every form of the block masks this processor runs gives the byte-wise
// form's masks, for every delimiter and every byte at every position.
TEST(TextReaderDifferential, BlockMaskForms) {
  const std::vector<BlockMaskForm> forms = block_mask_forms();
  const BlockMaskForm bytewise = forms.back();
  std::mt19937 random(64);
  const char alphabet[] = {',', '\t', '"', '\r', '\n', 'a', '\0', '\x80', '\xFF', ';'};
  char block[64];
  for (int round = 0; round < 20000; ++round) {
    for (char& byte : block) {
      byte = round % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % sizeof alphabet];
    }
    const char delimiter = round % 3 == 0 ? '\t' : round % 3 == 1 ? ',' : static_cast<char>(random());
    const BlockMasks expected = bytewise(block, delimiter);
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const BlockMasks got = forms[f](block, delimiter);
      ASSERT_EQ(got.quotes, expected.quotes) << "form " << f << " round " << round;
      ASSERT_EQ(got.separators, expected.separators) << "form " << f << " round " << round;
      ASSERT_EQ(got.line_ends, expected.line_ends) << "form " << f << " round " << round;
    }
  }
}

// The typing on its own: numbers in many spellings, kind by kind, bit for bit.
TEST(TextReaderDifferential, FieldTyping) {
  std::mt19937 random(5102);
  const char pieces[] = {'0', '1', '5', '9', '.', '-', '+', 'e', 'E'};
  for (int i = 0; i < 200000; ++i) {
    std::string field;
    const std::size_t length = 1 + random() % 24;
    for (std::size_t k = 0; k < length; ++k) {
      field += random() % 3 == 0 ? pieces[random() % sizeof pieces] : static_cast<char>('0' + random() % 10);
    }
    ASSERT_TRUE(same_value(csv_field_to_json(field), testing::reference_field_to_json(field))) << field;
  }
}

// A record over the length limit is refused with the limit's text, and its
// fields are never handed out.
TEST(TextReaderDifferential, RecordOverTheLengthLimit) {
  const std::string path = temp_path("too_long.csv");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "a,b\n\"";
    const std::string piece(1 << 20, 'z');
    for (std::size_t written = 0; written <= CsvRecordReader::kMaxRecordBytes; written += piece.size()) out << piece;
    out << "\",b\n";
  }
  // (The reference reader gives the same; it is left out here for its time.)
  const Records got = read_with_block_reader(path, ',', CsvRecordReader::kDefaultBlockSize);
  EXPECT_EQ(got.failure, "CSV error: record 1 (line: 2, byte: 4): record longer than 268435456 bytes");
  EXPECT_EQ(got.records, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qv
