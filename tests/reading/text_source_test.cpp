// Reading CSV, TSV and TXT files through read_source_rows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cell_value_printing.h"
#include "package_builder.h"
#include "reading/read_source_rows.h"
#include "reading/text/read_text_source.h"

namespace qv {
namespace {

using testing::integer;
using testing::read_all;
using testing::temp_path;
using testing::text;
using testing::write_file;
using Row = std::vector<CellValue>;

// Writes the bytes to a file of this name in the temporary folder and returns its path. The cases
// below depend on the name's extension to choose the splitting: commas for csv, tabs for tsv, no
// splitting for txt, in any letter case.
std::string file_with(const std::string& name, const std::string& bytes) {
  const std::string path = temp_path(name);
  write_file(path, bytes);
  return path;
}

TEST(TextSource, SplitsRecordsAndTypesFields) {
  const struct {
    const char* name;
    const char* bytes;
    // The rows expected in file order. Empty fields come out as text(""), and spaces around a
    // number keep it text. Blank lines of any line end give no row, so "\n\na\n\r\n\rb\n\n" gives
    // just two rows.
    std::vector<Row> rows;
  } cases[] = {
      {"plain.csv", "a,1,1.5\nb,-2,\n", {{text("a"), integer(1), 1.5}, {text("b"), integer(-2), text("")}}},
      {"quoted.csv", "\"x,y\",\"line\nbreak\",\"say \"\"hi\"\"\"\n",
       {{text("x,y"), text("line\nbreak"), text("say \"hi\"")}}},
      {"cr_only.csv", "a,b\r1,2\r", {{text("a"), text("b")}, {integer(1), integer(2)}}},
      {"crlf.csv", "a,b\r\n1,2\r\n", {{text("a"), text("b")}, {integer(1), integer(2)}}},
      {"no_final_newline.csv", "a,b\n1,2", {{text("a"), text("b")}, {integer(1), integer(2)}}},
      {"bom.csv", "\xEF\xBB\xBFid,name\n7,x\n", {{text("id"), text("name")}, {integer(7), text("x")}}},
      {"blank_lines.csv", "\n\na\n\r\n\rb\n\n", {{text("a")}, {text("b")}}},
      {"spaces.csv", " 12 , a \n", {{text(" 12 "), text(" a ")}}},
      {"quote_mid_field.csv", "ab\"c,\"d\"e\n", {{text("ab\"c"), text("de")}}},
      {"empty_quoted.csv", "\"\"\n", {{text("")}}},
      {"trailing_delimiter.csv", "a,\n", {{text("a"), text("")}}},
      {"unclosed_quote.csv", "\"abc\ndef", {{text("abc\ndef")}}},
      {"tabs.tsv", "a\tb,c\n1\t2\n", {{text("a"), text("b,c")}, {integer(1), integer(2)}}},
      {"commas.txt", "a,b\nc,d\n", {{text("a,b")}, {text("c,d")}}},
      {"REPORT.CSV", "x,y\n", {{text("x"), text("y")}}},
      {"Mixed.Tsv", "x\ty\n", {{text("x"), text("y")}}},
      {"empty.csv", "", {}},
      {"only_bom.csv", "\xEF\xBB\xBF", {}},
      {"control.csv", "a\x01" "b,\x7f\n", {{text("a\x01" "b"), text("\x7f")}}},
      {"utf8.csv", "caf\xC3\xA9,\xE2\x82\xAC\n", {{text("caf\xC3\xA9"), text("\xE2\x82\xAC")}}},
  };
  // Each case must read without failure, give exactly its rows, and name every sheet "Data".
  for (const auto& c : cases) {
    const auto outcome = read_all(file_with(c.name, c.bytes));
    EXPECT_TRUE(outcome.status.is_ok()) << c.name << ": " << outcome.status.message();
    EXPECT_EQ(outcome.rows, c.rows) << c.name;
    for (const auto& sheet : outcome.sheets) EXPECT_EQ(sheet, "Data");
  }
}

TEST(TextSource, ReportsRecordErrorsWithTheirPositions) {
  const struct {
    const char* name;
    const char* bytes;
    // How many rows the handler gets before the failure. This equals the zero-based record number
    // in the message when all earlier records are well formed.
    std::size_t rows_before;
    const char* message;
  } cases[] = {
      {"short.csv", "a,b,c\nd,e,f\ng,h\n", 2,
       "CSV error: record 2 (line: 3, byte: 12): found record with 2 fields, but the previous record has 3 fields"},
      {"long_after_blank.csv", "a\n\nb,c\n", 1,
       "CSV error: record 1 (line: 3, byte: 3): found record with 2 fields, but the previous record has 1 fields"},
      {"multiline_then_short.csv", "\"a\nb\",c\nd\n", 1,
       "CSV error: record 1 (line: 3, byte: 8): found record with 1 fields, but the previous record has 2 fields"},
      {"cr_text_lf_in_quotes.csv", "\"a\rb\nc\",x\nd\n", 1,
       "CSV error: record 1 (line: 4, byte: 10): found record with 1 fields, but the previous record has 2 fields"},
      {"bad_utf8.csv", "a,b\nc,d\ne,f\ng,h\nok,x\xFFy\n", 4,
       "CSV parse error: record 4 (line 5, field: 1, byte: 16): invalid utf-8: invalid UTF-8 in field 1 near byte "
       "index 1"},
      {"overlong.csv", "\xC0\xAF\n", 0,
       "CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: invalid UTF-8 in field 0 near byte "
       "index 0"},
      {"surrogate.csv", "x\xED\xA0\x80\n", 0,
       "CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: invalid UTF-8 in field 0 near byte "
       "index 1"},
      {"sequence_cut_by_delimiter.csv", "a\xC3,\xA9\n", 0,
       "CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: invalid UTF-8 in field 0 near byte "
       "index 1"},
      {"truncated_sequence.csv", "a,\xE2\x82", 0,
       "CSV parse error: record 0 (line 1, field: 1, byte: 0): invalid utf-8: invalid UTF-8 in field 1 near byte "
       "index 0"},
  };
  // The message must match exactly, positions included.
  for (const auto& c : cases) {
    const auto outcome = read_all(file_with(c.name, c.bytes));
    ASSERT_FALSE(outcome.status.is_ok()) << c.name;
    EXPECT_EQ(outcome.status.message(), c.message) << c.name;
    EXPECT_EQ(outcome.rows.size(), c.rows_before) << c.name;
  }
}

TEST(TextSource, RecordsTooWideOrTooLongAreRefused) {
  // Each field becomes a cell value in memory: a line of millions of
  // delimiters is refused rather than held.
  const auto wide = read_all(file_with("wide.csv", "a\n" + std::string(2u << 20, ',') + "\n"));
  // The line holds 2 << 20 = 2097152 commas, so 2097153 fields, well over the 1048576 limit. Byte
  // 2 is where that line starts, after "a\n".
  EXPECT_EQ(wide.status.message(), "CSV error: record 1 (line: 2, byte: 2): more than 1048576 fields");
  // The "a" record before the wide line is still handed out.
  EXPECT_EQ(wide.rows.size(), 1u);
}

TEST(TextSource, MissingFileGivesTheSystemText) {
  const auto outcome = read_all(temp_path("missing.csv"));
  // The system's own text is passed through unchanged, and no row comes before it.
  EXPECT_EQ(outcome.status.message(), "No such file or directory (os error 2)");
  EXPECT_TRUE(outcome.rows.empty());
  const auto folder = read_all(temp_path(""));  // the temporary folder itself has no extension: not a source
  EXPECT_TRUE(folder.status.is_ok());
}

TEST(TextSource, OtherExtensionsAreNoSource) {
  // Each file is written with CSV bytes, yet every name here ends ok with no rows.
  for (const char* name : {"book.xlsm", "book.ods", "data.json", "noextension", "a.c"}) {
    const std::string path = file_with(name, "a,b\n");
    const auto outcome = read_all(path);
    EXPECT_TRUE(outcome.status.is_ok()) << name;
    EXPECT_TRUE(outcome.rows.empty()) << name;
  }
  // A relative path the test never writes, and an empty path, also end ok. The extension alone
  // turns a path away, before any opening.
  EXPECT_TRUE(read_all("a.c").status.is_ok());
  EXPECT_TRUE(read_all("").status.is_ok());
}

TEST(TextSource, HandlerFailureStopsTheReading) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += std::to_string(i) + "\n";
  // Given 3, read_all's handler fails with "stop here" after three rows. The failure's own message
  // is returned, and no row follows it.
  const auto outcome = read_all(file_with("stop.csv", bytes), 3);
  EXPECT_EQ(outcome.status.message(), "stop here");
  EXPECT_EQ(outcome.rows.size(), 3u);
}

TEST(TextSource, HandlerFailureOrThrowStopsTheReadingInPieces) {
  std::string bytes;
  // Each record holds a quoted line break, so 256-byte pieces often end inside a quoted field.
  for (int i = 0; i < 5000; ++i) bytes += std::to_string(i) + ",\"x\ny\"\n";
  const std::string path = file_with("stop_pieces.csv", bytes);
  TextReadPlan plan;
  plan.piece_size = 256;
  plan.workers = 3;
  plan.pieces_from = 0;
  int calls = 0;
  const Status stopped = read_text_source(path, ',', csv_field_to_json, [&](std::string_view, const Row& row) {
    // Rows must reach the handler in file order, even though three workers read the pieces.
    EXPECT_EQ(row[0], integer(calls));
    // Failing on the 1234th call, with calls checked afterwards, shows that no row is handed out
    // after the handler's failure.
    return ++calls == 1234 ? Status::failure("stop here") : Status::ok();
  }, plan);
  EXPECT_EQ(stopped.message(), "stop here");
  EXPECT_EQ(calls, 1234);
  calls = 0;
  // A throw from the handler must leave read_text_source as the same exception type. calls staying
  // at 777 shows no further row was handed out.
  EXPECT_THROW(read_text_source(path, ',', csv_field_to_json, [&](std::string_view, const Row&) -> Status {
    if (++calls == 777) throw std::runtime_error("handler threw");
    return Status::ok();
  }, plan), std::runtime_error);
  EXPECT_EQ(calls, 777);
}

TEST(TextSource, RecordsLongerThanABufferAndLongLines) {
  // Fields that straddle the reader's buffer boundaries come out whole.
  std::string big(200000, 'x');
  // One quoted field of about 200000 bytes with a doubled quote in its middle, so that the quote
  // pair falls well inside the record.
  std::string quoted = "\"" + std::string(100000, 'q') + "\"\"" + std::string(100000, 'r') + "\"";
  // The first record is about 400000 bytes long and ends in CR LF, so the second record "1,2"
  // starts only after it.
  const auto outcome = read_all(file_with("big.csv", big + "," + quoted + "\r\n1,2\r\n"));
  ASSERT_TRUE(outcome.status.is_ok());
  ASSERT_EQ(outcome.rows.size(), 2u);
  EXPECT_EQ(outcome.rows[0][0], CellValue(big));
  // The doubled quote comes out as one quote, and the surrounding quotes are dropped.
  EXPECT_EQ(outcome.rows[0][1], CellValue(std::string(100000, 'q') + "\"" + std::string(100000, 'r')));
}

TEST(TextSource, StyledReadingGivesEmptyStylesForText) {
  const std::string path = file_with("styled.csv", "a,b\n");
  std::size_t calls = 0;
  // Text files have no styles, but the styled reading still gives one style pointer per cell.
  const Status status = read_source_rows_with_styles(
      path, [&](std::string_view, const std::vector<CellValue>& row, const std::vector<const CellStyle*>& styles) {
        ++calls;
        EXPECT_EQ(styles.size(), row.size());
        // Every pointer given is dereferenced, so none may be null, and each style must be empty.
        for (const CellStyle* style : styles) EXPECT_TRUE(style->empty());
        return Status::ok();
      });
  EXPECT_TRUE(status.is_ok());
  // "a,b\n" is one record, so there is exactly one call.
  EXPECT_EQ(calls, 1u);
}

TEST(TextSource, TextConverterIsTheCallers) {
  const std::string path = file_with("texts.csv", "a,,3\n");
  std::vector<Row> rows;
  SourceReadOptions options;
  // With this converter every field stays text, so "3" gives text("3") rather than integer(3), and
  // the empty middle field gives text("").
  options.text_field = csv_field_to_json_string;
  ASSERT_TRUE(read_source_rows(path, [&](std::string_view, const Row& row) {
                rows.push_back(row);
                return Status::ok();
              }, options).is_ok());
  EXPECT_EQ(rows, (std::vector<Row>{{text("a"), text(""), text("3")}}));
}

}  // namespace
}  // namespace qv
