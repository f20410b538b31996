/*
 * Turns blocks of rows into self-contained byte pieces and indexes them in a ColumnarTable whose
 * bytes live in a PieceStore. encode_columnar_piece gives each cell position a form from the kinds
 * its cells hold in that block and writes a head, the row widths, one record per valued column and
 * the buffers. add_piece reads that layout back, makes its offsets absolute in the store and
 * merges the kinds. finish fixes the field types, and finish_columns rewrites as text, on worker
 * jobs, the numeric and boolean piece columns of fields that ended Utf8, then counts nulls and
 * text positions. read then serves any range of rows of one column across pieces.
 */
#include "formats/columnar_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/ordered_pieces.h"

namespace qv {
namespace {

const char* kPieceTextTooLarge = "Columnar export failed: a column holds more than 4 GiB of text in one block of rows";
const char* kTypeMismatch = "Columnar export failed: a column holds values its type cannot store";
const char* kWiderThanFields = "Columnar export failed: a row has more cells than the table has columns";
const char* kStoreEnded = "I/O error: the columnar table's temporary file ended early";

// A piece's bytes: this head, the widths at which its rows first grew wider
// (8 bytes each), one ColumnRecord per column that holds a value, then the
// buffers the records point into (offsets from the piece's start).
struct PieceHead {
  // Rows in the piece, widths that follow the head, and column records after them.
  std::uint64_t rows;
  std::uint64_t widths;
  std::uint64_t columns;
  // Nonzero when a text column's bytes in this piece passed the uint32 range; add_piece then
  // refuses the piece.
  std::uint64_t text_too_large;
};
struct ColumnRecord {
  // Offsets below are counted from the piece's first byte and become absolute in add_piece.
  std::uint64_t position;
  // Rows of this column that hold a value; fewer than the piece's rows means has_nulls.
  std::uint64_t values;
  std::uint64_t validity;
  std::uint64_t data;
  std::uint64_t data_size;
  std::uint64_t ends;
  // 0 when the column has no tag buffer; no buffer can start at 0, where the head lies.
  std::uint64_t tags;
  std::uint64_t integers;
  std::uint8_t kinds;
  std::uint8_t form;
  std::uint8_t has_nulls;
  // Rounds the record to a multiple of 8 bytes, so records follow one another without gaps.
  std::uint8_t padding[5];
};

template <typename T>
void append_raw(std::string& out, const T& value) {
  // Copies host-order bytes onto the end of the string.
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

const CellValue* cell_at(const ColumnarRow& row, std::size_t position) {
  // Positions past what the row filled give no cell, read as no value.
  return position < row.filled ? &row.cells[position] : nullptr;
}

bool has_value(const CellValue* cell) { return cell != nullptr && !is_null(*cell); }

}  // namespace

void ColumnSlice::clear() {
  rows = 0;
  nulls = 0;
  valid.clear();
  values.clear();
  ends.clear();
  text_start = 0;
  text.clear();
}

namespace {

void set_bit(std::string& bits, std::size_t row) {
  // Bit row % 8 of byte row / 8, lowest bit first, the order read_bits reads back.
  bits[row / 8] = static_cast<char>(static_cast<std::uint8_t>(bits[row / 8]) | (1u << (row % 8)));
}

// Fills one column's buffers of a piece from its cells, a row at a time.
// The rows are visited in order, every column of a row before the next
// row, so that each row's cells are read once while they are in the cache.
struct PieceColumnFill {
  ColumnRecord* record;
  ColumnarPieceColumn* buffers;
  ArrowType form;

  // Writes row r of this column: sets its validity bit when the cell holds a value, then the value
  // in the column's form, or a placeholder 0, false or empty text when it does not.
  void add(std::size_t r, const CellValue* cell, ColumnarValueText value_text, std::string& text) {
    const bool valued = has_value(cell);
    if (valued) {
      ++record->values;
      set_bit(buffers->validity, r);
    }
    switch (form) {
      case ArrowType::Boolean: {
        const bool* flag = valued ? std::get_if<bool>(cell) : nullptr;
        // Only a true bool sets its bit; other rows keep the 0 the buffer was filled with.
        if (flag != nullptr && *flag) set_bit(buffers->data, r);
        break;
      }
      case ArrowType::Int64: {
        const std::int64_t* integer = valued ? std::get_if<std::int64_t>(cell) : nullptr;
        const std::int64_t value = integer != nullptr ? *integer : 0;
        // Fixed 8-byte slot per row, so a missing value still takes its 0.
        std::memcpy(buffers->data.data() + r * 8, &value, 8);
        break;
      }
      case ArrowType::Float64: {
        // The integers stay as they were beside their floats, in case a
        // later text makes the column Utf8, where they are written as integers.
        double number = 0;
        if (valued) {
          if (const auto* real = std::get_if<double>(cell)) {
            number = *real;
          } else if (const auto* integer = std::get_if<std::int64_t>(cell)) {
            number = static_cast<double>(*integer);
            // A tag bit marks the rows whose double came from an integer, and the integers are
            // kept compactly, one per tagged row in row order.
            set_bit(buffers->tags, r);
            append_raw(buffers->integers, *integer);
          }
        }
        std::memcpy(buffers->data.data() + r * 8, &number, 8);
        break;
      }
      case ArrowType::Utf8: {
        std::string& texts = buffers->data;
        if (valued) {
          if (const auto* held = std::get_if<std::string>(cell)) {
            texts += *held;
          } else {
            // A non-text value in a text column gets the caller's text, built in the scratch
            // string that is reused for each cell.
            value_text(*cell, text);
            texts += text;
          }
        }
        // Once set the flag stays set; the cast below then keeps only the low 32 bits, and
        // add_piece refuses the piece.
        if (texts.size() > std::numeric_limits<std::uint32_t>::max()) buffers->text_too_large = true;
        // One cumulative end per row, null rows included, so a null row repeats the end of the row
        // before it.
        buffers->ends.push_back(static_cast<std::uint32_t>(texts.size()));
        break;
      }
      case ArrowType::Null: break;
    }
  }
};

}  // namespace

void encode_columnar_piece(const ColumnarRow* rows, std::size_t count, ColumnarValueText value_text, std::string& out,
                           ColumnarPieceScratch& scratch) {
  // Encodes count rows as one piece into out, reusing scratch buffers between calls; the column
  // records are written last because their offsets are only known once the buffers are laid down.
  out.clear();
  std::vector<std::uint64_t> widths;
  std::size_t width = 0;
  // Only the filled cells can hold values: the blanks of a wide row cost nothing here.
  std::size_t filled = 0;
  for (std::size_t r = 0; r < count; ++r) {
    // Records each width larger than all before it: widths 3, 3, 5, 4, 7 give 3, 5, 7.
    if (rows[r].width > width) {
      width = rows[r].width;
      widths.push_back(width);
    }
    // Only the positions some row filled can hold a value.
    filled = std::max(filled, rows[r].filled);
  }
  // Each position's form in this piece comes from the kinds met in this piece alone, so the same
  // column may be Int64 in one piece and Utf8 in another.
  std::vector<ColumnKinds> kinds(filled);
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t k = 0; k < rows[r].filled; ++k) kinds[k].note(rows[r].cells[k]);
  }
  std::vector<ColumnRecord> records;
  for (std::size_t k = 0; k < filled; ++k) {
    // Columns with no value in the piece get no record; records come out in ascending position,
    // which Piece::find relies on.
    if (kinds[k].type() != ArrowType::Null) records.push_back(ColumnRecord{k, 0, 0, 0, 0, 0, 0, 0, kinds[k].bits(), 0, 0, {}});
  }

  // Each column's buffers, sized for the piece's rows where a row takes a
  // fixed size, then filled row by row.
  const std::size_t bit_bytes = (count + 7) / 8;
  // Scratch only grows, so later pieces reuse the buffers' capacity.
  if (scratch.columns.size() < records.size()) scratch.columns.resize(records.size());
  std::vector<PieceColumnFill> fills;
  fills.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ColumnRecord& record = records[i];
    ColumnarPieceColumn& buffers = scratch.columns[i];
    const ArrowType form = ColumnKinds::from_bits(record.kinds).type();
    record.form = static_cast<std::uint8_t>(form);
    buffers.validity.assign(bit_bytes, '\0');
    buffers.tags.clear();
    buffers.integers.clear();
    buffers.ends.clear();
    buffers.text_too_large = false;
    switch (form) {
      case ArrowType::Boolean: buffers.data.assign(bit_bytes, '\0'); break;
      // Int64 and Float64 slots are all written by add, so resize leaves no byte unset.
      case ArrowType::Int64: buffers.data.resize(count * 8); break;
      case ArrowType::Float64:
        buffers.data.resize(count * 8);
        buffers.tags.assign(bit_bytes, '\0');
        break;
      case ArrowType::Utf8:
        buffers.data.clear();
        buffers.ends.reserve(count);
        break;
      case ArrowType::Null: buffers.data.clear(); break;
    }
    fills.push_back(PieceColumnFill{&record, &buffers, form});
  }
  std::string& text = scratch.text;
  // Row-major walk: each row's cells are visited once, column after column.
  for (std::size_t r = 0; r < count; ++r) {
    const ColumnarRow& row = rows[r];
    for (PieceColumnFill& fill : fills) fill.add(r, cell_at(row, static_cast<std::size_t>(fill.record->position)), value_text, text);
  }

  // The piece: its head, the widths, the records, then each column's
  // buffers: validity (when some row has no value), then the values.
  PieceHead head{count, widths.size(), records.size(), 0};
  // Room for the head, the widths and the records, written into this front space at the end.
  const std::size_t head_size = sizeof(PieceHead) + widths.size() * 8 + records.size() * sizeof(ColumnRecord);
  std::size_t total = head_size;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ColumnarPieceColumn& buffers = scratch.columns[i];
    // An upper bound: the validity bytes are counted even for columns that turn out to have no
    // nulls.
    total += bit_bytes + buffers.data.size() + buffers.tags.size() + buffers.integers.size() + buffers.ends.size() * 4;
  }
  out.reserve(total);
  // The front stays zero until the records are final, just below.
  out.resize(head_size);
  for (std::size_t i = 0; i < records.size(); ++i) {
    ColumnRecord& record = records[i];
    const ColumnarPieceColumn& buffers = scratch.columns[i];
    const ArrowType form = static_cast<ArrowType>(record.form);
    if (buffers.text_too_large) head.text_too_large = 1;
    // A column valued in every row omits its validity buffer.
    record.has_nulls = record.values < count ? 1 : 0;
    if (record.has_nulls) {
      record.validity = out.size();
      out += buffers.validity;
    }
    if (form == ArrowType::Utf8) {
      record.ends = out.size();
      // The text ends go before the text bytes of the same column.
      out.append(reinterpret_cast<const char*>(buffers.ends.data()), buffers.ends.size() * 4);
    }
    record.data = out.size();
    out += buffers.data;
    record.data_size = buffers.data.size();
    // Tags and integers are stored only when some integer was met, so a float-only column leaves
    // tags at 0.
    if (form == ArrowType::Float64 && ColumnKinds::from_bits(record.kinds).has_integers()) {
      record.tags = out.size();
      out += buffers.tags;
      record.integers = out.size();
      out += buffers.integers;
    }
  }
  // Writes the head, widths and records into the space reserved at the front.
  char* at = out.data();
  std::memcpy(at, &head, sizeof head);
  at += sizeof head;
  if (!widths.empty()) std::memcpy(at, widths.data(), widths.size() * 8);
  at += widths.size() * 8;
  if (!records.empty()) std::memcpy(at, records.data(), records.size() * sizeof(ColumnRecord));
}

ColumnarTable::ColumnarTable(ColumnarValueText value_text, Store store)
    : value_text_(value_text), store_(std::make_unique<PieceStore>(store, kStoreEnded)) {}

// Binary search by position, valid because records are stored in ascending position; nullptr when
// the column has no value in this piece.
const ColumnarTable::PieceColumn* ColumnarTable::Piece::find(std::uint64_t position) const {
  auto it = std::lower_bound(columns.begin(), columns.end(), position,
                             [](const PieceColumn& c, std::uint64_t p) { return c.position < p; });
  return it != columns.end() && it->position == position ? &*it : nullptr;
}

Status ColumnarTable::append_to_store(std::string_view bytes, std::uint64_t& at) {
  auto stored = store_->append(bytes);
  if (!stored) return stored.status();
  at = stored.value();
  return Status::ok();
}

Status ColumnarTable::read_store(std::uint64_t at, std::size_t size, char* out) const {
  return store_->read(at, size, out);
}

Status ColumnarTable::read_bits(std::uint64_t at, std::uint64_t first, std::uint64_t count,
                                std::vector<std::uint8_t>& out) const {
  if (count == 0) return Status::ok();
  // Reads only the bytes covering the bits: first 13, count 5 gives bytes 1 and 2 and bits 5 to 9
  // of them; results are appended to out, one byte per bit.
  const std::uint64_t first_byte = first / 8;
  const std::uint64_t last_byte = (first + count + 7) / 8;
  std::string bytes(static_cast<std::size_t>(last_byte - first_byte), '\0');
  if (Status read = read_store(at + first_byte, bytes.size(), bytes.data()); !read) return read;
  const std::size_t start = out.size();
  out.resize(start + count);
  const std::uint64_t shift = first % 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t bit = shift + i;
    out[start + i] = (static_cast<std::uint8_t>(bytes[bit / 8]) >> (bit % 8)) & 1;
  }
  return Status::ok();
}

Result<std::uint64_t> ColumnarTable::store_piece(std::string_view bytes) { return store_->append(bytes); }

Status ColumnarTable::add_piece(std::string_view bytes) {
  auto at = store_piece(bytes);
  if (!at) return at.status();
  return add_piece(bytes, at.value());
}

Status ColumnarTable::add_piece(std::string_view bytes, std::uint64_t at) {
  PieceHead head{};
  // A piece shorter than its head is reported as the store ending early.
  if (bytes.size() < sizeof head) return Status::failure(kStoreEnded);
  std::memcpy(&head, bytes.data(), sizeof head);
  // A text column whose bytes passed the uint32 range within this piece makes the whole table
  // fail.
  if (head.text_too_large) return Status::failure(kPieceTextTooLarge);

  const char* cursor = bytes.data() + sizeof head;
  for (std::uint64_t i = 0; i < head.widths; ++i, cursor += 8) {
    std::uint64_t width = 0;
    std::memcpy(&width, cursor, 8);
    // Widths arrive in increasing order; each new width adds its positions to the column order in
    // text order of their names.
    if (width > kinds_.size()) {
      append_new_column_positions(order_, kinds_.size(), static_cast<std::size_t>(width));
      kinds_.resize(static_cast<std::size_t>(width));
    }
  }
  Piece piece;
  // Pieces are added in row order; each begins where the rows so far end.
  piece.first_row = row_count_;
  piece.rows = head.rows;
  piece.columns.reserve(static_cast<std::size_t>(head.columns));
  for (std::uint64_t i = 0; i < head.columns; ++i, cursor += sizeof(ColumnRecord)) {
    ColumnRecord record{};
    std::memcpy(&record, cursor, sizeof record);
    PieceColumn column;
    column.position = record.position;
    column.kinds = record.kinds;
    column.form = static_cast<ArrowType>(record.form);
    column.has_nulls = record.has_nulls != 0;
    column.values = record.values;
    // Offsets in the record are from the piece's start; adding the piece's store position makes
    // them absolute. Validity and ends are only read when has_nulls or a text form says they
    // exist.
    column.validity = at + record.validity;
    column.data = at + record.data;
    column.data_size = record.data_size;
    column.ends = at + record.ends;
    // Keeps 0 as the sign of no tags once the offset is absolute.
    column.tags = record.tags != 0 ? at + record.tags : 0;
    column.integers = at + record.integers;
    // The field's kinds gather those of every piece, so its type reflects the whole table.
    kinds_[static_cast<std::size_t>(record.position)].merge(ColumnKinds::from_bits(record.kinds));
    piece.columns.push_back(column);
  }
  row_count_ += head.rows;
  pieces_.push_back(std::move(piece));
  return Status::ok();
}

Status ColumnarTable::finish(unsigned workers) {
  fields_.clear();
  fields_.reserve(order_.size());
  // Types come from the merged kinds and names from the positions, in the order positions first
  // appeared.
  for (std::size_t position : order_) fields_.push_back({"col" + std::to_string(position), kinds_[position].type()});
  return finish_columns(std::vector<std::uint64_t>(order_.begin(), order_.end()), workers);
}

Status ColumnarTable::finish(std::vector<ColumnarField> fields) {
  // Explicit fields must cover every position the rows reached; column j is then position j.
  if (kinds_.size() > fields.size()) return Status::failure(kWiderThanFields);
  fields_ = std::move(fields);
  std::vector<std::uint64_t> order(fields_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return finish_columns(std::move(order), 1);
}

namespace {

// Pieces laid out again by one job: at least this many rows, unless fewer are left.
constexpr std::uint64_t kLayOutAgainRows = std::uint64_t{1} << 16;
// A job stores what it laid out again each time it reaches this many bytes,
// so that the jobs in hand hold a few of them, not every column of their rows.
constexpr std::size_t kStagedBytes = std::size_t{1} << 20;

// A run of pieces whose overruled columns to lay out again.
struct LayOutAgain {
  // Pieces [first, end) of one job.
  std::size_t first = 0;
  std::size_t end = 0;
  // Buffer for the texts one job lays out, reused across jobs and flushed to the store every
  // kStagedBytes.
  std::string staged;
  Status status;
  void clear() { status = Status::ok(); }
};

}  // namespace

Status ColumnarTable::lay_out_pieces_again(std::size_t first, std::size_t end,
                                           const std::vector<std::size_t>& column_of_position, std::string& staged) {
  // Starts each job with an empty buffer; its offsets are counted from here.
  staged.clear();
  std::vector<PieceColumn*> laid;
  // The columns laid out so far point into `staged`: once it is stored they
  // point where it went.
  auto store_staged = [&]() {
    if (laid.empty()) return Status::ok();
    std::uint64_t at = 0;
    if (Status stored = append_to_store(staged, at); !stored) return stored;
    for (PieceColumn* column : laid) {
      // Turns offsets counted from the start of staged into absolute store positions.
      column->data += at;
      if (column->form == ArrowType::Utf8) column->ends += at;
    }
    laid.clear();
    staged.clear();
    return Status::ok();
  };
  for (std::size_t p = first; p < end; ++p) {
    for (PieceColumn& column : pieces_[p].columns) {
      // The field type decided by finish, for this piece column's position.
      const ArrowType type = fields_[column_of_position[static_cast<std::size_t>(column.position)]].type;
      // Forms that already match need no work.
      if (column.form == type) continue;
      // Integers in a column of floats are turned into floats as they are read.
      if (column.form == ArrowType::Int64 && type == ArrowType::Float64) continue;
      if (Status again = lay_out_again(column, pieces_[p].rows, type, staged); !again) return again;
      laid.push_back(&column);
      // Storing every megabyte keeps a job's staged texts small whatever the run's size.
      if (staged.size() >= kStagedBytes) {
        if (Status stored = store_staged(); !stored) return stored;
      }
    }
  }
  // Stores what is left after the last piece of the run.
  return store_staged();
}

Status ColumnarTable::finish_columns(std::vector<std::uint64_t> order, unsigned workers) {
  // Maps a cell position to the index j of its column in fields_.
  std::vector<std::size_t> column_of_position(fields_.size());
  columns_.assign(fields_.size(), Column{});
  for (std::size_t j = 0; j < order.size(); ++j) {
    columns_[j].position = order[j];
    column_of_position[static_cast<std::size_t>(order[j])] = j;
  }
  // The pieces a later kind overruled, laid out again on the workers, a run
  // of pieces at a time.
  {
    OrderedPieces<LayOutAgain> again(
        workers > 1 ? workers : 0,
        [this, &column_of_position](LayOutAgain& work) {
          work.status = lay_out_pieces_again(work.first, work.end, column_of_position, work.staged);
        },
        [](LayOutAgain& work) { return work.status; });
    // Each job takes whole pieces until it holds at least 65536 rows or the pieces run out; jobs
    // cover disjoint pieces, so their columns are changed by one job each.
    for (std::size_t p = 0; p < pieces_.size();) {
      LayOutAgain& work = again.filling();
      work.first = p;
      std::uint64_t rows = 0;
      while (p < pieces_.size() && rows < kLayOutAgainRows) rows += pieces_[p++].rows;
      work.end = p;
      if (Status submitted = again.submit(); !submitted) return submitted;
    }
    // All rewriting must end before the text sizes below are summed, since it changes data_size.
    if (Status finished = again.finish(); !finished) return finished;
  }
  // Values counted per column across pieces; a piece without the column adds nothing.
  std::vector<std::uint64_t> values(columns_.size(), 0);
  for (Piece& piece : pieces_) {
    for (PieceColumn& column : piece.columns) {
      const std::size_t j = column_of_position[static_cast<std::size_t>(column.position)];
      values[j] += column.values;
      if (fields_[j].type == ArrowType::Utf8) {
        // Prefix sums in piece order: pieces with 100 and 40 text bytes get text_before 0 and 100,
        // and the column's text_bytes is 140.
        column.text_before = columns_[j].text_bytes;
        columns_[j].text_bytes += column.data_size;
      }
    }
  }
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    // A Null column counts every row as null; others count the rows without a value.
    columns_[j].nulls = fields_[j].type == ArrowType::Null ? row_count_ : row_count_ - values[j];
  }
  return Status::ok();
}

// The values of one piece's column as texts: its numbers and booleans, for
// a column a later text made Utf8. The new buffers are appended to `staged`;
// the column's data and ends then point into it, counted from its start,
// until the caller stores it and adds where. (Integers in a column of floats
// are not laid out again: read() turns them into floats.)
Status ColumnarTable::lay_out_again(PieceColumn& column, std::uint64_t rows, ArrowType type, std::string& staged) {
  // Only numeric and boolean piece columns of a Utf8 field can be rewritten, and only with a
  // value_text to make their texts.
  const bool to_text = type == ArrowType::Utf8 && column.form != ArrowType::Utf8 && column.form != ArrowType::Null;
  // Any other form disagreement, or a table built without value_text, is refused as a type
  // mismatch.
  if (!to_text || value_text_ == nullptr) return Status::failure(kTypeMismatch);

  std::vector<std::uint8_t> valid;
  if (column.has_nulls) {
    if (Status read = read_bits(column.validity, 0, rows, valid); !read) return read;
  } else {
    // Without a validity buffer every row has a value.
    valid.assign(static_cast<std::size_t>(rows), 1);
  }
  std::string data(static_cast<std::size_t>(column.data_size), '\0');
  if (Status read = read_store(column.data, data.size(), data.data()); !read) return read;

  std::vector<std::uint8_t> tags, flags;
  std::string integers;
  // Integers tagged in a float piece are read back so they are written as integers, not as their
  // doubles.
  if (column.form == ArrowType::Float64 && column.tags != 0) {
    if (Status read = read_bits(column.tags, 0, rows, tags); !read) return read;
    std::uint64_t tagged = 0;
    for (std::uint8_t tag : tags) tagged += tag;
    // The integer buffer holds one 8-byte value per tagged row, so the tag count gives its size.
    integers.resize(static_cast<std::size_t>(tagged * 8));
    if (Status read = read_store(column.integers, integers.size(), integers.data()); !read) return read;
  }
  if (column.form == ArrowType::Boolean) {
    if (Status read = read_bits(column.data, 0, rows, flags); !read) return read;
  }
  std::vector<std::uint32_t> ends;
  std::string texts, text;
  // Walks the compact integer buffer in step with the tagged rows.
  std::size_t next_integer = 0;
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (valid[r]) {
      CellValue value;
      if (column.form == ArrowType::Boolean) {
        value = flags[r] != 0;
      } else if (column.form == ArrowType::Int64 || (!tags.empty() && tags[r])) {
        // An Int64 piece reads row r's fixed slot; a tagged Float64 row reads the next compact
        // integer.
        std::int64_t integer = 0;
        const char* from = column.form == ArrowType::Int64 ? data.data() + r * 8 : integers.data() + 8 * next_integer++;
        std::memcpy(&integer, from, 8);
        value = integer;
      } else {
        double number = 0;
        std::memcpy(&number, data.data() + r * 8, 8);
        value = number;
      }
      // The value's text, written into the reused string and appended to the piece's texts.
      value_text_(value, text);
      texts += text;
    }
    // The texts of one piece must stay within uint32 ends, as in encode_columnar_piece.
    if (texts.size() > std::numeric_limits<std::uint32_t>::max()) return Status::failure(kPieceTextTooLarge);
    // Null rows repeat the previous end, as in a text piece encoded directly.
    ends.push_back(static_cast<std::uint32_t>(texts.size()));
  }
  const std::size_t at = staged.size();
  staged.append(reinterpret_cast<const char*>(ends.data()), ends.size() * 4);
  staged += texts;
  // Offsets are counted from the start of staged, until the caller adds where staged was stored.
  column.ends = at;
  column.data = at + ends.size() * 4;
  column.data_size = texts.size();
  column.tags = 0;
  // The column now reads as text; the validity offset stays valid as it was.
  column.form = type;
  return Status::ok();
}

Status ColumnarTable::read(std::size_t j, std::uint64_t begin, std::uint64_t end, unsigned parts,
                           ColumnSlice& out) const {
  // Fills out with rows [begin, end) of column j, only the parts the bit mask asks for; validity
  // is read in any case, for the null count, and values are appended piece by piece.
  out.clear();
  out.rows = end - begin;
  const std::uint64_t position = columns_[j].position;
  const ArrowType type = fields_[j].type;
  // A Null column has no stored pieces to read: every row is null.
  if (type == ArrowType::Null) {
    out.nulls = out.rows;
    if (parts & ColumnSlice::kValidity) out.valid.assign(static_cast<std::size_t>(out.rows), 0);
    return Status::ok();
  }
  const bool fixed = type == ArrowType::Int64 || type == ArrowType::Float64;
  auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), begin,
                                [](std::uint64_t row, const Piece& p) { return row < p.first_row; });
  // upper_bound finds the first piece starting after begin; the one before it holds begin.
  if (piece != pieces_.begin()) --piece;

  // The column's text offset where the first piece begins: that of the
  // first later piece holding a value, or the column's end.
  std::uint64_t text_at = columns_[j].text_bytes;
  // A piece lacking the column has no text, so its rows' ends equal the text offset of the next
  // piece holding the column, or the column's total if none follows.
  if (type == ArrowType::Utf8) {
    for (auto later = piece; later != pieces_.end(); ++later) {
      if (const PieceColumn* column = later->find(position)) {
        text_at = column->text_before;
        break;
      }
    }
  }
  bool first = true;
  std::vector<std::uint32_t> local_ends;
  std::vector<std::uint8_t> bits;
  for (; piece != pieces_.end() && piece->first_row < end; ++piece) {
    // Row range local to the piece: a piece at row 100 of 50 rows, read for [120, 200), gives from
    // 20 and to 50.
    const std::uint64_t from = std::max(begin, piece->first_row) - piece->first_row;
    const std::uint64_t to = std::min(end, piece->first_row + piece->rows) - piece->first_row;
    const std::uint64_t n = to - from;
    if (n == 0) continue;
    const PieceColumn* column = piece->find(position);

    // Validity, always read for the count of nulls.
    bits.clear();
    std::uint64_t valid = 0;
    // A piece without this column has no value in any of its rows.
    if (column == nullptr) {
      bits.assign(static_cast<std::size_t>(n), 0);
    } else if (!column->has_nulls) {
      bits.assign(static_cast<std::size_t>(n), 1);
      valid = n;
    } else {
      if (Status read = read_bits(column->validity, from, n, bits); !read) return read;
      for (std::uint8_t bit : bits) valid += bit;
    }
    out.nulls += n - valid;
    if (parts & ColumnSlice::kValidity) out.valid.insert(out.valid.end(), bits.begin(), bits.end());

    if ((parts & ColumnSlice::kValues) && fixed) {
      const std::size_t at = out.values.size();
      // resize fills with zero bytes, the placeholder values of a piece without the column.
      out.values.resize(at + static_cast<std::size_t>(n * 8));
      if (column != nullptr) {
        char* values = out.values.data() + at;
        if (Status read = read_store(column->data + from * 8, static_cast<std::size_t>(n * 8), values); !read) {
          return read;
        }
        // Int64 pieces of a Float64 field are converted in place as they are read.
        if (column->form == ArrowType::Int64 && type == ArrowType::Float64) {
          for (std::uint64_t i = 0; i < n; ++i) {
            std::int64_t integer = 0;
            std::memcpy(&integer, values + i * 8, 8);
            const double number = static_cast<double>(integer);
            std::memcpy(values + i * 8, &number, 8);
          }
        }
      }
    } else if ((parts & ColumnSlice::kValues) && type == ArrowType::Boolean) {
      // Booleans come out one byte per row, the bit of each row.
      bits.clear();
      if (column != nullptr) {
        if (Status read = read_bits(column->data, from, n, bits); !read) return read;
      } else {
        bits.assign(static_cast<std::size_t>(n), 0);
      }
      out.values.append(bits.begin(), bits.end());
    }

    if (type == ArrowType::Utf8 && (parts & (ColumnSlice::kTextEnds | ColumnSlice::kTextBytes))) {
      std::uint64_t local_begin = 0, local_end = 0;
      if (column != nullptr) {
        // Reads one end more, the previous row's: from 3 and to 6 read the ends of rows 2 to 5,
        // whose first is where row 3's text begins and whose last is where row 5's ends.
        const std::uint64_t read_from = from > 0 ? from - 1 : 0;
        local_ends.resize(static_cast<std::size_t>(to - read_from));
        if (Status read = read_store(column->ends + read_from * 4, local_ends.size() * 4,
                                     reinterpret_cast<char*>(local_ends.data()));
            !read) {
          return read;
        }
        // At the piece's first row the text starts at 0 within the piece.
        local_begin = from > 0 ? local_ends.front() : 0;
        local_end = local_ends.back();
        text_at = column->text_before + local_begin;
      }
      if (first) out.text_start = text_at;
      if (parts & ColumnSlice::kTextEnds) {
        if (column == nullptr) {
          // Rows of a piece without the column repeat the offset reached so far.
          out.ends.insert(out.ends.end(), static_cast<std::size_t>(n), text_at);
        } else {
          for (std::size_t i = from > 0 ? 1 : 0; i < local_ends.size(); ++i) {
            // Piece-local ends plus the piece's text_before give offsets from the column's start,
            // skipping the extra end read above.
            out.ends.push_back(column->text_before + local_ends[i]);
          }
        }
      }
      if ((parts & ColumnSlice::kTextBytes) && column != nullptr && local_end > local_begin) {
        const std::size_t at = out.text.size();
        out.text.resize(at + static_cast<std::size_t>(local_end - local_begin));
        if (Status read = read_store(column->data + local_begin, static_cast<std::size_t>(local_end - local_begin),
                                     out.text.data() + at);
            !read) {
          return read;
        }
      }
      // Carries the offset on, for the ends of later pieces that lack the column.
      if (column != nullptr) text_at = column->text_before + local_end;
    }
    first = false;
  }
  return Status::ok();
}

Result<ColumnarTable> columnar_table_of(const ArrowTable& table) {
  // Rows are handed over a block at a time, so that the copy of the cells
  // costs a block, not the table.
  constexpr std::uint64_t kBlockRows = 4096;
  // Without value_text no piece column can be rewritten as text, which the single-type
  // ArrowColumns do not need.
  ColumnarTable columnar(nullptr, ColumnarTable::Store::Memory);
  const std::size_t width = table.columns.size();
  std::vector<CellValue> cells;
  std::vector<ColumnarRow> rows;
  std::string piece;
  ColumnarPieceScratch scratch;
  for (std::uint64_t first = 0; first < table.row_count; first += kBlockRows) {
    const std::uint64_t count = std::min(kBlockRows, table.row_count - first);
    // Cells of rows without a value stay CellValue{}, which the encoder reads as no value.
    cells.assign(static_cast<std::size_t>(count * width), CellValue{});
    rows.clear();
    for (std::uint64_t r = 0; r < count; ++r) {
      CellValue* row = cells.data() + r * width;
      for (std::size_t c = 0; c < width; ++c) {
        const ArrowColumn& column = table.columns[c];
        const std::uint64_t at = first + r;
        if (!column.is_valid(at)) continue;
        switch (column.type) {
          case ArrowType::Utf8: row[c] = column.texts[at]; break;
          case ArrowType::Int64: row[c] = column.integers[at]; break;
          case ArrowType::Float64: row[c] = column.floats[at]; break;
          case ArrowType::Boolean: row[c] = column.booleans[at] != 0; break;
          case ArrowType::Null: break;
        }
      }
      // Every row is filled to the table's full width, so all pieces give the same single width.
      rows.push_back(ColumnarRow{row, width, width});
    }
    // Each block of up to 4096 rows becomes one piece.
    encode_columnar_piece(rows.data(), rows.size(), nullptr, piece, scratch);
    if (Status added = columnar.add_piece(piece); !added) return added;
  }
  std::vector<ColumnarField> fields;
  fields.reserve(width);
  for (const ArrowColumn& column : table.columns) fields.push_back({column.name, column.type});
  // Finishing with the table's own names and types keeps its column order and types rather than
  // deriving them.
  if (Status finished = columnar.finish(std::move(fields)); !finished) return finished;
  return columnar;
}

}  // namespace qv
