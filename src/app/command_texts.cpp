/*
 * Builds every text the command layer sends to the page. Each text is put together by joining
 * fixed words with the caller's values in a set order. Numbers are written in decimal, and task
 * messages are added through the JSON string writer. Most functions only join parts, so the exact
 * spacing and punctuation of each literal is what the page and tests see.
 */
#include "app/command_texts.h"

#include "core/json_writer.h"

namespace qv::command_texts {

namespace {

// Appends the parts in list order to one string; an empty list gives an empty string.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

}  // namespace

std::string command_not_found(std::string_view command) { return concat({"Command ", command, " not found"}); }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  // invalid_args("path", "export_excel", "invalid type: null, expected a string") gives "invalid
  // args `path` for command `export_excel`: invalid type: null, expected a string".
  return concat({"invalid args `", key, "` for command `", command, "`: ", reason});
}

std::string missing_required_key(std::string_view command, std::string_view key) {
  return concat({"command ", command, " missing required key ", key});
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return concat({"invalid type: ", found, ", expected ", expected});
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return concat({"invalid value: ", found, ", expected ", expected});
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  // invalid_length(3, expected_fewer_elements) gives "invalid length 3, expected fewer elements in
  // array".
  return concat({"invalid length ", std::to_string(length), ", expected ", expected});
}

std::string missing_field(std::string_view field) { return concat({"missing field `", field, "`"}); }

std::string task_failed(std::string_view join_failure) { return concat({"Task failed: ", join_failure}); }

std::string task_panicked_or_failed_to_join(std::string_view join_failure) {
  return concat({"Task panicked or failed to join: ", join_failure});
}

// Unlike the other parts, the message goes in through append_json_string, so it shows as that
// writer renders a JSON string. The task id is written raw.
std::string task_panicked_with_message(std::uint64_t task_id, std::string_view message) {
  std::string quoted;
  append_json_string(quoted, message);
  return concat({"task ", std::to_string(task_id), " panicked with message ", quoted});
}

std::string task_panicked(std::uint64_t task_id) { return concat({"task ", std::to_string(task_id), " panicked"}); }

// With export 4 and piece 2, this gives "No rows are staged for export 4: its pieces begin with
// piece 0, not 2".
std::string staged_piece_without_export(std::uint64_t export_id, std::uint64_t piece) {
  return concat({"No rows are staged for export ", std::to_string(export_id), ": its pieces begin with piece 0, not ",
                 std::to_string(piece)});
}

std::string staged_piece_out_of_order(std::uint64_t export_id, std::uint64_t piece, std::uint64_t due) {
  return concat({"Piece ", std::to_string(piece), " of export ", std::to_string(export_id),
                 " came out of order: piece ", std::to_string(due), " was due"});
}

std::string staged_sheet_out_of_order(std::uint64_t export_id, std::uint64_t sheet, std::uint64_t last_sheet) {
  return concat({"Rows of sheet ", std::to_string(sheet), " came after rows of sheet ", std::to_string(last_sheet),
                 " in export ", std::to_string(export_id), ": the sheets' rows must come in sheet order"});
}

// Shifting right by 20 turns bytes into whole MiB, rounding down. 268435456 bytes reads as 256,
// and any limit under 1048576 bytes reads as 0.
std::string staged_rows_too_large(std::uint64_t export_id, std::size_t limit_bytes) {
  return concat({"The rows sent for export ", std::to_string(export_id), " would take more than the ",
                 std::to_string(limit_bytes >> 20), " MiB the program holds for exports under way"});
}

std::string no_staged_rows(std::uint64_t export_id) {
  return concat({"No rows are staged for export ", std::to_string(export_id)});
}

std::string staged_sheet_not_exported(std::uint64_t export_id, std::uint64_t sheet, std::size_t sheets) {
  return concat({"Rows were staged for sheet ", std::to_string(sheet), " of export ", std::to_string(export_id),
                 ", but the export has ", std::to_string(sheets), " sheets"});
}

// The command name comes first here: "export_excel is not built yet".
std::string not_built_yet(std::string_view command) { return concat({command, " is not built yet"}); }

std::string ended_without_answer(std::string_view command) {
  return concat({"Command ", command, " ended without an answer"});
}

}  // namespace qv::command_texts
