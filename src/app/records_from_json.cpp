#include "app/records_from_json.h"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/command_texts.h"
#include "app/json_conversions.h"

namespace qv {

namespace {

using nlohmann::json;

// One field of a record: its key, whether it must be given, and how its value
// is converted and stored into the record being built.
struct FieldReader {
  std::string_view key;
  bool required;
  std::function<Status(const json&)> read;
};

// Stores `convert(value)` into `target`, or gives the conversion's reason.
template <typename Target, typename Convert>
std::function<Status(const json&)> store(Target& target, Convert convert) {
  return [&target, convert](const json& value) {
    auto converted = convert(value);
    if (!converted) return converted.status();
    target = converted.take();
    return Status::ok();
  };
}

Status read_record_object(const json& object, std::span<const FieldReader> fields) {
  std::vector<bool> given(fields.size(), false);
  // nlohmann::json keeps object keys in a std::map: ascending byte order, one
  // entry per key (the value written last).
  for (const auto& [key, value] : object.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      if (Status read = fields[i].read(value); !read) return read;
      given[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !given[i]) return Status::failure(command_texts::missing_field(fields[i].key));
  }
  return Status::ok();
}

Status read_record_array(const json& array, std::span<const FieldReader> fields, std::string_view expected_length) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i >= array.size()) return Status::failure(command_texts::invalid_length(array.size(), expected_length));
    if (Status read = fields[i].read(array[i]); !read) return read;
  }
  if (array.size() > fields.size()) {
    return Status::failure(command_texts::invalid_length(array.size(), command_texts::expected_fewer_elements));
  }
  return Status::ok();
}

Status read_record(const json& value, std::string_view record_name, std::span<const FieldReader> fields) {
  if (value.is_object()) return read_record_object(value, fields);
  if (value.is_array()) {
    const std::string expected_length =
        "struct " + std::string(record_name) + " with " + std::to_string(fields.size()) + " elements";
    return read_record_array(value, fields, expected_length);
  }
  return Status::failure(command_texts::invalid_type(describe_json_value(value), "struct " + std::string(record_name)));
}

using CellStyleRows = std::vector<std::vector<json>>;

Result<std::optional<CellStyleRows>> optional_cell_styles_from_json(const json& value) {
  if (value.is_null()) return Result<std::optional<CellStyleRows>>(std::optional<CellStyleRows>());
  auto rows = array_from_json(value, array_of(json_value_from_json));
  if (!rows) return Result<std::optional<CellStyleRows>>(rows.status());
  return Result<std::optional<CellStyleRows>>(std::optional<CellStyleRows>(rows.take()));
}

}  // namespace

Result<MultiSheetData> multi_sheet_data_from_json(const json& value) {
  MultiSheetData sheet;
  const FieldReader fields[] = {
      {"name", true, store(sheet.name, text_from_json)},
      {"is_active", true, store(sheet.is_active, boolean_from_json)},
      {"rows", true, store(sheet.rows, array_of(array_of(text_from_json)))},
      {"cellStyles", false, store(sheet.cellStyles, optional_cell_styles_from_json)},
  };
  if (Status read = read_record(value, "MultiSheetData", fields); !read) return Result<MultiSheetData>(read);
  return Result<MultiSheetData>(std::move(sheet));
}

Result<ExportOptions> export_options_from_json(const json& value) {
  ExportOptions options;
  const FieldReader fields[] = {
      {"skipDuplicates", true, store(options.skipDuplicates, boolean_from_json)},
      {"skipEmptyRows", true, store(options.skipEmptyRows, boolean_from_json)},
      {"skipEmptyColumns", true, store(options.skipEmptyColumns, boolean_from_json)},
      {"includeHeader", true, store(options.includeHeader, boolean_from_json)},
      {"freezeHeader", true, store(options.freezeHeader, boolean_from_json)},
      {"autoSizeColumns", true, store(options.autoSizeColumns, boolean_from_json)},
  };
  if (Status read = read_record(value, "ExportOptions", fields); !read) return Result<ExportOptions>(read);
  return Result<ExportOptions>(options);
}

}  // namespace qv
