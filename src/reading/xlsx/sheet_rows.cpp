#include "reading/xlsx/sheet_rows.h"

#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/cell_log_records.h"
#include "reading/xlsx/row_batches.h"

namespace qv {
namespace {

// Records are gathered this far before they go to the log.
constexpr std::size_t kLogWriteBytes = 64u << 10;

// Writes the sheet's cells into the log: its own as they come, and those of
// pieces parsed on helper threads as the bytes those helpers wrote.
class LoggingSink : public SheetCellSink {
 public:
  LoggingSink(CellLog& log, bool with_styles) : records(with_styles), log_(log), with_styles_(with_styles) {}

  void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) override {
    if (with_styles_) column_styles.push_back({{first, last}, xf});
  }
  void row_style(std::uint32_t row, std::uint32_t xf) override {
    records.row_style(row, xf);
    write_if_due();
  }
  void cell(const ScannedCell& cell) override {
    records.cell(cell);
    write_if_due();
  }
  std::unique_ptr<PieceRecord> new_piece_record() override { return std::make_unique<LoggedPiece>(*this); }

  // Sends the records still gathered to the log.
  void write() {
    log_.put(records.bytes.data(), records.bytes.size());
    records.take_bytes();
  }

  CellLogWriter records;
  ColumnStyles column_styles;

 private:
  // A piece's records, written on a helper thread and appended in order.
  class LoggedPiece : public PieceRecord {
   public:
    explicit LoggedPiece(LoggingSink& sink) : sink_(sink), records_(sink.with_styles_) {}

    // Column formats sit before sheetData; a handler that meets one inside a
    // piece marks the piece as not readable on its own, so they are not kept.
    void column_style(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void row_style(std::uint32_t row, std::uint32_t xf) override { records_.row_style(row, xf); }
    void cell(const ScannedCell& cell) override { records_.cell(cell); }
    void start(std::uint32_t) override { records_.clear(); }
    std::uint32_t wanted_before() const override { return UINT32_MAX; }
    void hand_on() override {
      sink_.write();
      sink_.records.continue_with(records_);
      sink_.log_.put(records_.bytes.data(), records_.bytes.size());
    }

   private:
    LoggingSink& sink_;
    CellLogWriter records_;
  };

  void write_if_due() {
    if (records.bytes.size() >= kLogWriteBytes) write();
  }

  CellLog& log_;
  bool with_styles_;
};

}  // namespace

namespace {

// Reads the sheet into its cell log and hands the log to `assemble`.
template <typename Assemble>
SheetReadResult read_sheet(const XlsxWorkbook& workbook, std::size_t sheet_index, bool with_styles,
                           WorkbookCellConverter convert, const SheetRowsOptions& options, const Assemble& assemble) {
  SheetReadResult result;
  CellLog log(options.log_memory_limit);
  LoggingSink sink(log, with_styles);
  if (Status scanned = workbook.scan(sheet_index, sink); !scanned) {
    result.sheet_unreadable = true;
    result.unreadable_because = scanned.message();
    if (workbook.inflate_budget_spent()) result.status = scanned;
    return result;
  }
  sink.write();
  if (Status finished = log.finish(); !finished) {
    result.status = finished;
    return result;
  }
  if (sink.records.range.empty) return result;
  RowAssembly assembly{workbook.styles(), workbook.shared_strings(), with_styles,
                       convert,           options.threads,          options.unordered_log_limit};
  assembly.batch_cells = options.batch_cells;
  result.status = assemble(SheetLog{log, sink.records, std::move(sink.column_styles)}, assembly);
  return result;
}

}  // namespace

SheetReadResult read_sheet_rows(const XlsxWorkbook& workbook, std::size_t sheet_index, bool with_styles,
                                WorkbookCellConverter convert, const SheetRowCallback& on_row,
                                const SheetRowsOptions& options) {
  return read_sheet(workbook, sheet_index, with_styles, convert, options,
                    [&](const SheetLog& sheet, const RowAssembly& assembly) {
                      return assemble_sheet_rows(sheet, assembly, on_row);
                    });
}

SheetReadResult read_sheet_pieces(const XlsxWorkbook& workbook, std::size_t sheet_index, WorkbookCellConverter convert,
                                  RowPieceHandler& pieces, const SheetRowsOptions& options) {
  const std::string_view name = workbook.sheets()[sheet_index].name;
  return read_sheet(workbook, sheet_index, false, convert, options,
                    [&](const SheetLog& sheet, const RowAssembly& assembly) {
                      return assemble_sheet_pieces(sheet, assembly, name, pieces);
                    });
}

}  // namespace qv
