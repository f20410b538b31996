#include "app/command_texts.h"

#include "core/json_writer.h"

namespace qv::command_texts {

namespace {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

}  // namespace

std::string command_not_found(std::string_view command) { return concat({"Command ", command, " not found"}); }

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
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
  return concat({"invalid length ", std::to_string(length), ", expected ", expected});
}

std::string missing_field(std::string_view field) { return concat({"missing field `", field, "`"}); }

std::string task_failed(std::string_view join_failure) { return concat({"Task failed: ", join_failure}); }

std::string task_panicked_or_failed_to_join(std::string_view join_failure) {
  return concat({"Task panicked or failed to join: ", join_failure});
}

std::string task_panicked_with_message(std::uint64_t task_id, std::string_view message) {
  std::string quoted;
  append_json_string(quoted, message);
  return concat({"task ", std::to_string(task_id), " panicked with message ", quoted});
}

std::string task_panicked(std::uint64_t task_id) { return concat({"task ", std::to_string(task_id), " panicked"}); }

std::string not_built_yet(std::string_view command) { return concat({command, " is not built yet"}); }

std::string ended_without_answer(std::string_view command) {
  return concat({"Command ", command, " ended without an answer"});
}

}  // namespace qv::command_texts
