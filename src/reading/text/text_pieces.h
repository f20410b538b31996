// Reading a large delimited text file in pieces of whole records: worker
// threads read stretches of the file side by side, each into a buffer of its
// own, and find where records may start in it for every state the bytes
// before may have left; the calling thread joins the stretches in file order
// (so the state each one starts in, and its first record, are known), workers
// split and type the records of each, and the calling thread hands the rows
// to the handler in file order. The records, rows and failure texts are those
// of reading the file front to back.
#pragma once

#include <memory>
#include <string>

#include "reading/text/csv_record_reader.h"
#include "reading/text/file_bytes.h"
#include "reading/text/read_text_source.h"

namespace qv {

// Hands every record of `reader` to `handler` as a row of converted fields.
Status read_text_records(CsvRecordReader& reader, TextFieldConverter convert, const RowHandler& handler);
// The same, `piece_rows` rows at a time, prepared and taken on this thread.
Status read_text_records(CsvRecordReader& reader, TextFieldConverter convert, RowPieceHandler& handler,
                         std::size_t piece_rows);

// `bytes` is `path` opened and not yet read.
Status read_text_in_pieces(std::unique_ptr<FileBytes> bytes, const std::string& path, char delimiter,
                           TextFieldConverter convert, const RowHandler& handler, const TextReadPlan& plan);
// The same, a piece at a time: each stretch's records are prepared on the
// worker that typed them and taken in order on this thread (the parts read on
// this thread, `piece_rows` rows at a time).
Status read_text_in_pieces(std::unique_ptr<FileBytes> bytes, const std::string& path, char delimiter,
                           TextFieldConverter convert, RowPieceHandler& handler, std::size_t piece_rows,
                           const TextReadPlan& plan);

}  // namespace qv
