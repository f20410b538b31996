/*
 * Turns the JSON arguments of the dialog plugin's calls into FileDialogArguments and
 * MessageArguments. Each field is read through ArgumentReader with a converter from this file or
 * from the shared JSON conversions. store() then either assigns the value or hands back the
 * failure.
 */
#include "shell/dialog_arguments.h"

#include "app/argument_reader.h"
#include "app/command_texts.h"
#include "app/json_conversions.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

using nlohmann::json;

Result<json> map_from_json(const json& value) {
  // A non-object, such as an array or a string, fails with an invalid-type text.
  if (value.is_object()) return Result<json>(value);
  return Result<json>::failure(command_texts::invalid_type(describe_json_value(value), texts::expected_map));
}

// { name, extensions }: both required.
Result<FileDialogFilter> filter_from_json(const json& value) {
  if (!value.is_object()) {
    return Result<FileDialogFilter>::failure(
        command_texts::invalid_type(describe_json_value(value), texts::expected_dialog_filter));
  }
  FileDialogFilter filter;
  const auto name = value.find("name");
  // Both keys are required. A missing one fails with a missing-field text, while a value of the
  // wrong kind fails with its converter's own text.
  if (name == value.end()) return Result<FileDialogFilter>::failure(command_texts::missing_field("name"));
  Result<std::string> name_text = text_from_json(*name);
  if (!name_text) return Result<FileDialogFilter>(name_text.status());
  filter.name = name_text.take();
  const auto extensions = value.find("extensions");
  if (extensions == value.end()) return Result<FileDialogFilter>::failure(command_texts::missing_field("extensions"));
  auto extension_texts = array_from_json(*extensions, text_from_json);
  if (!extension_texts) return Result<FileDialogFilter>(extension_texts.status());
  filter.extensions = extension_texts.take();
  return Result<FileDialogFilter>(std::move(filter));
}

Result<MessageKind> message_kind_from_json(const json& value) {
  Result<std::string> text = text_from_json(value);
  if (!text) return Result<MessageKind>(text.status());
  // Matching is exact and case-sensitive: "Info" fails with an invalid-value text, while a
  // non-string already fails in text_from_json with an invalid-type text.
  if (text.value() == "info") return Result<MessageKind>(MessageKind::info);
  if (text.value() == "warning") return Result<MessageKind>(MessageKind::warning);
  if (text.value() == "error") return Result<MessageKind>(MessageKind::error);
  return Result<MessageKind>::failure(
      command_texts::invalid_value(describe_json_value(value), texts::expected_message_kind));
}

// Stores a read value into `target`, or gives the reading's failure.
template <typename Target, typename Read>
Status store(Target& target, Read read) {
  // On failure the target keeps its previous value.
  if (!read) return read.status();
  target = read.take();
  return Status::ok();
}

}  // namespace

Result<FileDialogArguments> file_dialog_arguments(const json& args, std::string_view command) {
  // A missing options key reads as an empty object, so every field takes its default. The fields
  // are then read from inside options, not from the top level.
  Result<json> options = ArgumentReader(command, args).or_default("options", map_from_json, json::object());
  if (!options) return Result<FileDialogArguments>(options.status());
  const ArgumentReader fields(command, options.value());
  FileDialogArguments read;
  // A braced list is evaluated left to right, so every field is read in this order even after an
  // earlier one failed. The loop then returns the first failure in that order.
  for (Status status : {
           store(read.title, fields.optional("title", optional_text_from_json)),
           store(read.default_path, fields.optional("defaultPath", optional_path_from_json)),
           store(read.directory, fields.or_default("directory", boolean_from_json, false)),
           store(read.multiple, fields.or_default("multiple", boolean_from_json, false)),
           store(read.filters,
                 fields.or_default("filters", array_of(filter_from_json), std::vector<FileDialogFilter>())),
       }) {
    if (!status) return Result<FileDialogArguments>(status);
  }
  return Result<FileDialogArguments>(std::move(read));
}

Result<MessageArguments> message_arguments(const json& args, std::string_view command) {
  // Only message is required, and unlike the file dialogs these fields sit at the top level of the
  // arguments.
  const ArgumentReader fields(command, args);
  MessageArguments read;
  for (Status status : {
           store(read.message, fields.required("message", text_from_json)),
           store(read.title, fields.optional("title", optional_text_from_json)),
           store(read.kind, fields.or_default("kind", message_kind_from_json, MessageKind::info)),
       }) {
    if (!status) return Result<MessageArguments>(status);
  }
  return Result<MessageArguments>(std::move(read));
}

}  // namespace qv
