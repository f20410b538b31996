/*
 * Streams an XLSX package. Cells from the caller are packed into the filling RowsPiece of an
 * OrderedPieces queue, where workers turn them into XML and deflate them. Each encoded piece is
 * then added to the open worksheet's DeflateSpool, and its column widths are merged. Rows given
 * ready as XML skip the pieces and go through an OrderedDeflate into the same spool, so switching
 * from one route to the other first flushes the other. finish_worksheet writes a worksheet's
 * member once its dimension and widths are known, and save adds the remaining parts and commits
 * the output. Style ids index the formats and scales vectors held in State, which styles_xml turns
 * into the styles part.
 */
#include "xlsx/new_workbook/xlsx_stream_writer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "export/output_file.h"
#include "formats/deflate_piece.h"
#include "formats/deflate_spool.h"
#include "formats/ordered_deflate.h"
#include "xlsx/new_workbook/xlsx_column_widths.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/new_workbook/xlsx_styles_xml.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/new_workbook/xlsx_workbook_parts.h"
#include "xlsx/new_workbook/xlsx_worksheet_xml.h"

namespace qv::xlsx {

namespace {

// Font size used for a width scale when a key sets none; it is the same size styles_xml gives such
// a key.
constexpr double kDefaultFontSize = 11;

// A piece goes to the workers once it holds this many cells or text bytes
// (about half a megabyte of XML); pieces end only between rows.
constexpr std::size_t kPieceCells = 16384;
// 2^19 = 524288 bytes of text. Both limits are checked only when a new row starts, so a piece can
// go past them by the cells of one row.
constexpr std::size_t kPieceTextBytes = std::size_t{1} << 19;

// Rows on their way to the package: filled by the caller, turned into XML
// and deflated by a worker.
struct RowsPiece {
  // Cells in row order, with one Row entry per row giving its number and the index of its first
  // cell.
  WorksheetRows rows;
  // The piece's rows as XML, filled by encode_rows on a worker.
  std::string xml;
  DeflatedPiece deflated;
  // The widest shown value per column within this piece; spool merges it into the worksheet.
  std::vector<double> widest;
  // A deflate failure stays here, and spool returns it instead of adding the piece.
  Status status;
  PieceDeflater deflater;  // kept when the piece is refilled

  // Empties the piece so it can be refilled; the deflater is left as it is.
  void clear() {
    rows.clear();
    xml.clear();
    deflated.clear();
    widest.clear();
    status = Status::ok();
  }
};

// Worker step for one piece: append_rows_xml fills the XML and the piece's widths, then the
// piece's own deflater compresses it. A failure is kept in status for spool.
void encode_rows(RowsPiece& piece) {
  append_rows_xml(piece.rows, piece.xml, &piece.widest);
  piece.status = piece.deflater.deflate(piece.xml, piece.deflated);
}

// The worksheet being written.
struct OpenWorksheet {
  // Set by add_worksheet or by save, and cleared by finish_worksheet. finish_worksheet does
  // nothing and write_rows_xml refuses rows while it is false.
  bool open = false;
  // start_row compares a new cell's row with this to tell whether it continues the current row; it
  // is empty until the first cell or XML span.
  std::optional<std::uint64_t> last_row;  // of the last cell placed
  // The deflated rows, until the head is known.
  DeflateSpool rows{kTemporaryRowsShortText};
  std::vector<double> widest;  // per column, in characters of the default font
  // Gathers the dimension of every placed cell and XML span; finish_worksheet copies it and adds
  // the widths and the frozen pane.
  WorksheetHead head;
};

}  // namespace

// Everything behind the writer's handle. The constructor makes style id 0 the plain key with scale
// 1, so kPlainStyle needs no entry in style_ids and formats[0] is the plain key that styles_xml
// requires.
struct XlsxStreamWriter::State {
  // The default sink writes through `output`, which is declared before `zip` and so exists first.
  // Both lambdas capture this, which works because State stays behind a unique_ptr when the writer
  // is moved.
  State(std::optional<OutputFile> file, ZipStreamWriter::ByteSink sink, const XlsxWriterOptions& writer_options)
      : options(writer_options),
        output(std::move(file)),
        zip(sink ? std::move(sink)
                 : ZipStreamWriter::ByteSink([this](std::string_view bytes) { return output->write(bytes); })),
        pieces(writer_options.workers, encode_rows, [this](RowsPiece& piece) { return spool(piece); }) {
    formats.push_back(CellFormatKey{});
    scales.push_back(1.0f);
  }

  // Runs for each encoded piece. A failed piece ends the run with its status; otherwise its
  // deflated bytes join the open worksheet's spool and its widths are merged.
  Status spool(RowsPiece& piece) {
    if (!piece.status) return piece.status;
    if (Status spooled = sheet.rows.add(piece.deflated); !spooled) return spooled;
    widen_columns(piece.widest);
    return Status::ok();
  }

  // Extends the worksheet's widths with zeros to the piece's column count and keeps the larger
  // value per column: {3, 5} and {4, 2, 7} give {4, 5, 7}.
  void widen_columns(const std::vector<double>& widest) {
    if (sheet.widest.size() < widest.size()) sheet.widest.resize(widest.size(), 0);
    for (std::size_t column = 0; column < widest.size(); ++column) {
      sheet.widest[column] = std::max(sheet.widest[column], widest[column]);
    }
  }

  // The cell pieces filled so far, deflated and spooled, before rows given
  // as XML follow them.
  Status spool_cell_pieces() {
    // A partly filled piece is sent only if it holds a row. finish then waits for every submitted
    // piece, so all cell rows are in the spool before whatever follows them.
    if (!pieces.filling().rows.rows.empty()) {
      if (Status submitted = pieces.submit(); !submitted) return submitted;
    }
    return pieces.finish();
  }

  // The rows given as XML so far, deflated and spooled, before cells or the
  // worksheet's end follow them.
  Status spool_xml_rows() {
    // Finishing and dropping the deflater puts its remaining bytes in the spool; the next
    // write_rows_xml makes a new one.
    if (!xml_rows) return Status::ok();
    Status finished = xml_rows->finish();
    xml_rows.reset();
    return finished;
  }

  Status write_rows_xml(std::string& xml, const CellsSpan& span, const std::vector<double>& widest) {
    if (!sheet.open) return Status::failure("no worksheet open");
    // On a switch from cells to XML rows, the cell pieces must reach the spool first, or their
    // rows would land after the XML ones.
    if (!xml_rows) {
      if (Status spooled = spool_cell_pieces(); !spooled) return spooled;
      xml_rows = std::make_unique<OrderedDeflate>(options.workers, options.xml_piece_bytes,
                                                  [this](const DeflatedPiece& piece) { return sheet.rows.add(piece); });
    }
    // The span widens the dimension, and its last row becomes the row that a following cell is
    // compared with.
    sheet.head.cells.include(span);
    if (span.has_cells) sheet.last_row = span.last_row;
    widen_columns(widest);
    return xml_rows->write_owned(xml);
  }

  // Checks the cell's place and starts its row; the record to fill, or null
  // when the cell is refused (with `refusal` set).
  CellRecord* place(std::uint64_t row, std::uint64_t column, CellKind kind, CellStyleId style, Status& refusal) {
    // Checked before start_row, so a refused cell starts no row and leaves the state unchanged.
    if (!cell_within_limits(row, column)) {
      refusal = Status::failure(std::string(kCellOutsideLimitsText));
      return nullptr;
    }
    if (!start_row(row, refusal)) return nullptr;
    // Taken after start_row, which may have submitted the previous piece and moved filling on to a
    // fresh one.
    WorksheetRows& rows = pieces.filling().rows;
    CellRecord& cell = rows.cells.emplace_back();
    cell.number = 0;
    cell.style = style;
    cell.column = static_cast<std::uint16_t>(column);
    cell.kind = kind;
    cell.width_scale = options.fit_widths ? scales[style] : 0.0f;
    sheet.head.cells.include(static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column));
    return &cell;
  }

  // A cell of a row after the last one placed starts that row; a full piece
  // goes to the workers first.
  bool start_row(std::uint64_t row, Status& failure) {
    // A further cell of the current row needs nothing more, unless XML rows are open: they are
    // then flushed, and the cell starts a new row entry.
    if (sheet.last_row == row && !xml_rows) return true;
    if (Status spooled = spool_xml_rows(); !spooled) {
      failure = spooled;
      return false;
    }
    sheet.last_row = row;
    WorksheetRows& rows = pieces.filling().rows;
    // Pieces are cut only here, before a new row, so a row never spans two pieces. For example,
    // with 16384 cells already in the filling piece, the next row's cells go to a fresh piece.
    if (rows.cells.size() >= kPieceCells || rows.texts.size() >= kPieceTextBytes) {
      if (Status submitted = pieces.submit(); !submitted) {
        failure = submitted;
        return false;
      }
    }
    WorksheetRows& filling = pieces.filling().rows;
    // A row's cells run from this index up to the next Row entry's index, or to the end of cells.
    filling.rows.push_back(WorksheetRows::Row{static_cast<std::uint32_t>(row),
                                              static_cast<std::uint32_t>(filling.cells.size())});
    return true;
  }

  Status finish_worksheet(bool freeze_header) {
    // When nothing is open this is a no-op, so add_worksheet and save can call it in either case.
    if (!sheet.open) return Status::ok();
    sheet.open = false;
    // At most one route still holds rows here, since each switch flushed the other; draining both
    // covers either case.
    if (Status spooled = spool_cell_pieces(); !spooled) return spooled;
    if (Status spooled = spool_xml_rows(); !spooled) return spooled;

    std::vector<double> widths;
    // A column that never got a measured value keeps 0 instead of a fitted width.
    for (const double widest : sheet.widest) widths.push_back(widest > 0 ? fitted_column_width(widest) : 0);
    WorksheetHead head = sheet.head;
    // names already holds this worksheet's name, so a size of 1 means this is the first worksheet,
    // which is marked selected.
    head.selected = names.size() == 1;
    head.freeze_first_row = freeze_header;
    // Points at the local vector, which lives until the head is written in this call.
    head.widths = &widths;

    // The part number is the worksheet's 1-based position, the same numbering that
    // workbook_rels_xml and content_types_xml use.
    Status status =
        sheet.rows.write_member(zip, worksheet_part_name(names.size()), worksheet_head_xml(head), worksheet_tail_xml(), deflater);
    // A fresh OpenWorksheet for the next worksheet: empty spool, widths and head, and no last row.
    sheet = OpenWorksheet();
    return status;
  }

  Status save() {
    // A workbook needs a worksheet, so an empty Sheet1 is opened for finish_worksheet to write.
    if (names.empty()) {
      names.push_back("Sheet1");
      sheet.open = true;
    }
    // Closes the last worksheet if the caller has not; on this path the header is never frozen.
    if (Status finished = finish_worksheet(/*freeze_header=*/false); !finished) return finished;
    // Each part is added only while every earlier step has succeeded; the first failure is what
    // gets returned.
    Status status = zip.add_deflated(kWorkbookPartName, workbook_xml(names));
    if (status) status = zip.add_deflated(kWorkbookRelsPartName, workbook_rels_xml(names.size()));
    if (status) status = zip.add_deflated(kStylesPartName, styles_xml(formats));
    if (status) status = zip.add_deflated(kAppPropertiesPartName, app_properties_xml());
    if (status) status = zip.add_deflated(kPackageRelsPartName, package_rels_xml());
    if (status) status = zip.add_deflated(kContentTypesPartName, content_types_xml(names.size()));
    if (status) status = zip.finish();
    // The temporary file is renamed into place only after the package is complete; with a caller's
    // sink there is no file to commit.
    if (status && output) status = output->commit();
    return status;
  }

  XlsxWriterOptions options;
  std::optional<OutputFile> output;  // none when the caller's sink takes the bytes
  ZipStreamWriter zip;
  std::vector<std::string> names;
  // Maps each non-plain key to its id; the plain key never enters this map.
  std::map<CellFormatKey, CellStyleId> style_ids;
  std::vector<CellFormatKey> formats;  // by style id
  std::vector<float> scales;           // by style id: font_width_scale of its font
  OpenWorksheet sheet;
  PieceDeflater deflater;  // the worksheets' heads and tails
  // Its callback adds to sheet.rows, and since it is declared after sheet it is destroyed before
  // it.
  std::unique_ptr<OrderedDeflate> xml_rows;  // while the open worksheet's rows come as XML
  // Members are destroyed in reverse order, so this one goes first and its workers stop while
  // sheet and zip, which spool uses, still exist.
  OrderedPieces<RowsPiece> pieces;  // last: its workers stop before the rest goes
};

XlsxStreamWriter::XlsxStreamWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
XlsxStreamWriter::XlsxStreamWriter(XlsxStreamWriter&&) noexcept = default;
XlsxStreamWriter& XlsxStreamWriter::operator=(XlsxStreamWriter&&) noexcept = default;
XlsxStreamWriter::~XlsxStreamWriter() = default;

// If the output file cannot be created, its status is returned; otherwise the bytes go to that
// file until save commits it.
Result<XlsxStreamWriter> XlsxStreamWriter::create(const std::string& destination_path,
                                                  const XlsxWriterOptions& options) {
  auto output = OutputFile::create(destination_path);
  if (!output) return output.status();
  return XlsxStreamWriter(std::make_unique<State>(output.take(), nullptr, options));
}

// There is no output file here: save skips the commit, and the bytes go to `sink` as the package
// is written.
Result<XlsxStreamWriter> XlsxStreamWriter::create_on(ZipStreamWriter::ByteSink sink, const XlsxWriterOptions& options) {
  return XlsxStreamWriter(std::make_unique<State>(std::nullopt, std::move(sink), options));
}

const std::vector<std::string>& XlsxStreamWriter::worksheet_names() const { return state_->names; }

// The previous worksheet is finished without a frozen header; a caller who wants one calls
// finish_worksheet before this.
Status XlsxStreamWriter::add_worksheet(const std::string& name) {
  if (Status finished = state_->finish_worksheet(/*freeze_header=*/false); !finished) return finished;
  state_->names.push_back(name);
  state_->sheet.open = true;
  return Status::ok();
}

// The plain key always gives 0. Any other key gets the next free id on first use and the same id
// afterwards: the first two distinct keys get 1 and 2. Its font's width scale is stored under the
// same index.
CellStyleId XlsxStreamWriter::style(const CellFormatKey& key) {
  if (key.is_plain()) return kPlainStyle;
  State& state = *state_;
  const auto [found, added] = state.style_ids.emplace(key, static_cast<CellStyleId>(state.formats.size()));
  if (added) {
    state.formats.push_back(key);
    state.scales.push_back(static_cast<float>(font_width_scale(key.font_size.value_or(kDefaultFontSize), key.bold)));
  }
  return found->second;
}

// place refuses a cell outside the limits or one whose row cannot be started; otherwise the value
// goes into the record it returns.
Status XlsxStreamWriter::write_number(std::uint64_t row, std::uint64_t column, double value, CellStyleId style) {
  Status refusal;
  CellRecord* cell = state_->place(row, column, CellKind::Number, style, refusal);
  if (cell == nullptr) return refusal;
  cell->number = value;
  return Status::ok();
}

Status XlsxStreamWriter::write_text(std::uint64_t row, std::uint64_t column, std::string_view text,
                                    CellStyleId style) {
  // Checked before place, so an over-long text is refused without starting its row.
  if (text.empty()) return write_blank(row, column, style);
  if (!cell_within_limits(row, column)) return Status::failure(std::string(kCellOutsideLimitsText));
  if (!string_within_limit(text)) return Status::failure(std::string(kStringTooLongText));
  Status refusal;
  CellRecord* cell = state_->place(row, column, CellKind::Text, style, refusal);
  if (cell == nullptr) return refusal;
  // Taken after place, which may have moved on to a fresh piece. The cell records the offset and
  // length of its bytes in the piece's shared text buffer.
  std::string& texts = state_->pieces.filling().rows.texts;
  cell->text.at = static_cast<std::uint32_t>(texts.size());
  cell->text.size = static_cast<std::uint32_t>(text.size());
  texts.append(text);
  return Status::ok();
}

Status XlsxStreamWriter::write_boolean(std::uint64_t row, std::uint64_t column, bool value, CellStyleId style) {
  Status refusal;
  CellRecord* cell = state_->place(row, column, CellKind::Boolean, style, refusal);
  if (cell == nullptr) return refusal;
  // A boolean is stored as the number 1 or 0, with the Boolean kind.
  cell->number = value ? 1 : 0;
  return Status::ok();
}

Status XlsxStreamWriter::write_blank(std::uint64_t row, std::uint64_t column, CellStyleId style) {
  if (style == kPlainStyle) {
    // A blank cell without a format is no cell at all.
    return cell_within_limits(row, column) ? Status::ok() : Status::failure(std::string(kCellOutsideLimitsText));
  }
  Status refusal;
  return state_->place(row, column, CellKind::Blank, style, refusal) != nullptr ? Status::ok() : refusal;
}

// The same scale that place gives a cell, for callers that build XML rows themselves.
float XlsxStreamWriter::width_scale(CellStyleId style) const {
  return state_->options.fit_widths ? state_->scales[style] : 0.0f;
}

Status XlsxStreamWriter::write_rows_xml(std::string& xml, const CellsSpan& span, const std::vector<double>& widest) {
  return state_->write_rows_xml(xml, span, widest);
}

Status XlsxStreamWriter::finish_worksheet(bool freeze_header) { return state_->finish_worksheet(freeze_header); }

Status XlsxStreamWriter::save() { return state_->save(); }

}  // namespace qv::xlsx
