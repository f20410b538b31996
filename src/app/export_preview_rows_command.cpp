/*
 * Stages one piece of an export's rows. It reads exportId, piece and sheets in that order, then
 * hands the parsed sheets to the store. Once exportId is known, a failure in piece or sheets also
 * drops the store's pieces for that export. A refusal from the store itself is sent unchanged.
 */
#include "app/export_preview_rows_command.h"

#include <utility>

#include "app/argument_reader.h"
#include "app/records_from_json.h"

namespace qv {

void run_export_preview_rows(PageCall call, StagedExports& store) {
  ArgumentReader arguments(call.command, call.args);
  auto export_id = arguments.required("exportId", u64_from_json);
  if (!export_id) return call.reply->reject(export_id.message());
  // A piece that cannot be staged leaves its export without some of its rows.
  auto refuse = [&](std::string text) {
    // Only failures after exportId is read go through here; a bad exportId returns earlier, with
    // no id to drop.
    store.drop(call.page, export_id.value());
    call.reply->reject(std::move(text));
  };
  auto piece = arguments.required("piece", u64_from_json);
  if (!piece) return refuse(piece.message());
  PreReadCells* cells = &call.cells;
  auto sheets = arguments.required(
      "sheets", array_of([cells](const nlohmann::json& sheet) { return sheet_rows_piece_from_json(sheet, cells); }));
  if (!sheets) return refuse(sheets.message());
  // The parsed message and pre-read cells are released before staging, since the sheets now hold
  // the rows.
  call.args = nullptr;
  call.cells = PreReadCells();
  Status staged = store.add_piece(call.page, export_id.value(), piece.value(), sheets.take());
  if (!staged) return call.reply->reject(staged.message());
  call.reply->resolve("null");
}

}  // namespace qv
