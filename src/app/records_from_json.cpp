/*
 * Builds the export records from page JSON. Each builder declares a local table of FieldReader
 * entries whose closures, made by store, write into a local record. read_record then reads that
 * table in object form or array form. Rows and styles may be placeholders that point into the
 * pre-read cells; those are moved out instead of parsed. For a whole sheet, staged rows are
 * appended before check_continuation verifies that the lengths agree.
 */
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
  // Matched byte for byte against the object's keys; in the array form only the table's order
  // counts.
  std::string_view key;
  // Checked only in the object form; the array form needs every positional field.
  bool required;
  // Writes into the record on success; its Status is the reason on failure.
  std::function<Status(const json&)> read;
};

// Stores `convert(value)` into `target`, or gives the conversion's reason.
template <typename Target, typename Convert>
std::function<Status(const json&)> store(Target& target, Convert convert) {
  // The target is captured by reference, so a reader must not outlive the record it fills; each
  // builder keeps both in one scope.
  return [&target, convert](const json& value) {
    auto converted = convert(value);
    if (!converted) return converted.status();
    // The target changes only on success; a failed read leaves it at its default.
    target = converted.take();
    return Status::ok();
  };
}

// given[i] records whether field i's key was present, even with a null value.
Status read_record_object(const json& object, std::span<const FieldReader> fields) {
  std::vector<bool> given(fields.size(), false);
  // nlohmann::json keeps object keys in a std::map: ascending byte order, one
  // entry per key (the value written last).
  for (const auto& [key, value] : object.items()) {
    // Keys that match no field are skipped. The first failing read ends the record, and keys come
    // in byte order: in {"kind": 5, "index": "x"} the "index" failure is reported, because "index"
    // sorts first.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      if (Status read = fields[i].read(value); !read) return read;
      given[i] = true;
      break;
    }
  }
  // Missing fields are named in table order: with both "name" and "rows" missing from a
  // MultiSheetData, "name" is reported.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !given[i]) return Status::failure(command_texts::missing_field(fields[i].key));
  }
  return Status::ok();
}

// Elements are read in order, so a bad element 0 is reported before a short length. With four
// fields, a 3-element array reads three and then fails at i = 3 with invalid_length(3, expected);
// a 5-element array reads all four and then fails as too long.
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

// `positional` fields (the first ones) are read from the array form; fields
// after them can only be given by name.
Status read_record(const json& value, std::string_view record_name, std::span<const FieldReader> fields,
                   std::size_t positional) {
  // The object form gets every field; the array form gets only the first `positional` ones.
  if (value.is_object()) return read_record_object(value, fields);
  if (value.is_array()) {
    // For example "struct MultiSheetData with 4 elements".
    const std::string expected_length =
        "struct " + std::string(record_name) + " with " + std::to_string(positional) + " elements";
    return read_record_array(value, fields.first(positional), expected_length);
  }
  // A string, number, boolean or null record gets "expected struct <name>".
  return Status::failure(command_texts::invalid_type(describe_json_value(value), "struct " + std::string(record_name)));
}

// The reason for rows that a pre-read found at fault, as the parsed rows give it.
std::string fault_text(const CellFault& fault) {
  // Gives the same reasons the parsing path below gives for the same faulty value, so which path
  // ran never shows in the text.
  if (fault.expected == CellFault::Expected::sequence) return sequence_expected(fault.found);
  return command_texts::invalid_type(describe_json_value(fault.found), command_texts::expected_text);
}

// The pre-read rows that `value` stands for, when it is a placeholder.
template <typename PreRead>
PreRead* pre_read(const json& value, std::vector<PreRead>* read) {
  const auto index = pre_read_index(value);
  // Null is returned when the value is not a placeholder, when there are no pre-read cells, or
  // when the index is past the end. The caller then treats the value as literal JSON.
  if (!index || read == nullptr || *index >= read->size()) return nullptr;
  return &(*read)[*index];
}

Result<TextRows> text_rows_from_json(const json& value, PreReadCells* cells) {
  if (PreReadTextRows* read = pre_read(value, cells ? &cells->texts : nullptr)) {
    if (read->fault) return Result<TextRows>::failure(fault_text(*read->fault));
    // Moved out of `cells`, not copied.
    return Result<TextRows>(std::move(read->rows));
  }
  if (!value.is_array()) return Result<TextRows>::failure(sequence_expected(value));
  TextRows rows;
  // Fallback parse: each row must be an array and each cell a string. For [["a", 1]] the reason is
  // invalid type integer `1`, expected a string. end_row is called for every row, empty ones
  // included.
  for (const json& row : value) {
    if (!row.is_array()) return Result<TextRows>::failure(sequence_expected(row));
    for (const json& cell : row) {
      if (!cell.is_string()) return Result<TextRows>(text_from_json(cell).status());
      rows.add_cell(cell.get_ref<const std::string&>());
    }
    rows.end_row();
  }
  return Result<TextRows>(std::move(rows));
}

Result<std::optional<CellStyleRows>> optional_cell_styles_from_json(const json& value, PreReadCells* cells) {
  using Optional = std::optional<CellStyleRows>;
  // Null is tested before the placeholder lookup, so null always means no styles.
  if (value.is_null()) return Result<Optional>(Optional());
  if (PreReadStyleRows* read = pre_read(value, cells ? &cells->styles : nullptr)) {
    if (read->fault) return Result<Optional>::failure(fault_text(*read->fault));
    return Result<Optional>(Optional(std::move(read->rows)));
  }
  if (!value.is_array()) return Result<Optional>::failure(sequence_expected(value));
  // An empty style object styles nothing, as a null entry does; the rows
  // keep it as null.
  CellStyleRows::Builder rows;
  for (const json& row : value) {
    if (!row.is_array()) return Result<Optional>::failure(sequence_expected(row));
    // Style cells are handed to the builder unchecked; only the row structure is validated here.
    for (const json& style : row) rows.add_cell(style);
    rows.end_row();
  }
  return Result<Optional>(Optional(rows.finish()));
}

Result<std::optional<std::uint64_t>> optional_u64_from_json(const json& value) {
  if (value.is_null()) return Result<std::optional<std::uint64_t>>(std::optional<std::uint64_t>());
  auto number = u64_from_json(value);
  if (!number) return Result<std::optional<std::uint64_t>>(number.status());
  return Result<std::optional<std::uint64_t>>(std::optional<std::uint64_t>(number.value()));
}

Result<std::optional<SourcePositions>> optional_positions_from_json(const json& value) {
  if (value.is_null()) return Result<std::optional<SourcePositions>>(std::optional<SourcePositions>());
  // Each position is null or an unsigned 64-bit integer, as in [0, null, 2].
  auto positions = array_from_json(value, optional_u64_from_json);
  if (!positions) return Result<std::optional<SourcePositions>>(positions.status());
  return Result<std::optional<SourcePositions>>(std::optional<SourcePositions>(positions.take()));
}

Result<bool> sort_descending_from_json(const json& value) {
  auto direction = text_from_json(value);
  if (!direction) return Result<bool>(direction.status());
  // Only the exact lowercase words are accepted; "ASC" is an invalid value.
  if (direction.value() == "asc") return Result<bool>(false);
  if (direction.value() == "desc") return Result<bool>(true);
  return Result<bool>::failure(command_texts::invalid_value(describe_json_value(value), "\"asc\" or \"desc\""));
}

Result<std::optional<std::string>> optional_text_from_json(const json& value) {
  if (value.is_null()) return Result<std::optional<std::string>>(std::optional<std::string>());
  auto text = text_from_json(value);
  if (!text) return Result<std::optional<std::string>>(text.status());
  return Result<std::optional<std::string>>(std::optional<std::string>(text.take()));
}

Result<SheetSort> sort_from_json(const json& value) {
  SheetSort sort;
  // All three are required, and this order is also the array form: [direction, keys,
  // sourceColumn].
  const FieldReader fields[] = {
      {"direction", true, store(sort.descending, sort_descending_from_json)},
      {"keys", true, store(sort.keys, array_of(optional_text_from_json))},
      {"sourceColumn", true, store(sort.sourceColumn, optional_u64_from_json)},
  };
  if (Status read = read_record(value, "SheetSort", fields, std::size(fields)); !read) return Result<SheetSort>(read);
  return Result<SheetSort>(std::move(sort));
}

Result<std::vector<SheetSort>> sorts_from_json(const json& value) {
  // Null gives an empty list of sorts, not an absent one.
  if (value.is_null()) return Result<std::vector<SheetSort>>(std::vector<SheetSort>());
  return array_from_json(value, sort_from_json);
}

Result<SheetOperation::Kind> operation_kind_from_json(const json& value) {
  auto kind = text_from_json(value);
  if (!kind) return Result<SheetOperation::Kind>(kind.status());
  using Kind = SheetOperation::Kind;
  // Case-sensitive exact names; any other string is an invalid value that lists the five accepted
  // names.
  static const std::pair<std::string_view, Kind> kinds[] = {
      {"insertRow", Kind::InsertRow}, {"deleteRow", Kind::DeleteRow}, {"insertColumn", Kind::InsertColumn},
      {"deleteColumn", Kind::DeleteColumn}, {"sort", Kind::Sort}};
  for (const auto& [name, known] : kinds) {
    if (kind.value() == name) return Result<Kind>(known);
  }
  return Result<Kind>::failure(command_texts::invalid_value(
      describe_json_value(value), "\"insertRow\", \"deleteRow\", \"insertColumn\", \"deleteColumn\" or \"sort\""));
}

// {"kind", "index", "direction"?, "keys"?}: a sort needs its direction and keys.
Result<SheetOperation> operation_from_json(const json& value) {
  SheetOperation operation;
  // Direction and keys are read into locals and copied into the operation only for a sort. For the
  // other kinds they are still validated but then dropped.
  bool descending = false;
  std::optional<std::vector<std::optional<std::string>>> keys;
  // Fields are listed in key order, which also makes the array form [direction, index, keys,
  // kind].
  const FieldReader fields[] = {
      {"direction", false, store(descending, sort_descending_from_json)},
      {"index", true, store(operation.index, u64_from_json)},
      {"keys", false, store(keys, [](const json& v) {
         using Keys = std::optional<std::vector<std::optional<std::string>>>;
         auto read = array_of(optional_text_from_json)(v);
         if (!read) return Result<Keys>(read.status());
         return Result<Keys>(Keys(read.take()));
       })},
      {"kind", true, store(operation.kind, operation_kind_from_json)},
  };
  if (Status read = read_record(value, "SheetOperation", fields, std::size(fields)); !read) {
    return Result<SheetOperation>(read);
  }
  if (operation.kind == SheetOperation::Kind::Sort) {
    // A sort without keys fails, but a sort without direction defaults to ascending.
    if (!keys) return Result<SheetOperation>::failure(command_texts::missing_field("keys"));
    operation.descending = descending;
    operation.keys = std::move(*keys);
  }
  return Result<SheetOperation>(std::move(operation));
}

Result<std::optional<std::vector<SheetOperation>>> operations_from_json(const json& value) {
  using Operations = std::optional<std::vector<SheetOperation>>;
  if (value.is_null()) return Result<Operations>(Operations());
  auto read = array_from_json(value, operation_from_json);
  if (!read) return Result<Operations>(read.status());
  return Result<Operations>(Operations(read.take()));
}

// The continuation fields must describe the rows and columns sent: one
// source column per header cell, one source row per row, one sort key per
// row for each sort.
Status check_continuation(const MultiSheetData& sheet) {
  // The column count comes from the first row, the header. With no rows it is 0, so any
  // sourceColumns given must be empty.
  const std::size_t columns = sheet.rows.empty() ? 0 : sheet.rows[0].size();
  // Example: a header of 3 cells with sourceColumns [0, 1] fails with invalid_length(2,
  // "sourceColumns with 3 elements, one per header cell").
  if (sheet.sourceColumns && sheet.sourceColumns->size() != columns) {
    return Status::failure(command_texts::invalid_length(
        sheet.sourceColumns->size(), "sourceColumns with " + std::to_string(columns) + " elements, one per header cell"));
  }
  if (sheet.sourceRows && sheet.sourceRows->size() != sheet.rows.size()) {
    return Status::failure(command_texts::invalid_length(
        sheet.sourceRows->size(), "sourceRows with " + std::to_string(sheet.rows.size()) + " elements, one per row"));
  }
  for (const SheetSort& sort : sheet.sorts) {
    if (sort.keys.size() != sheet.rows.size()) {
      return Status::failure(command_texts::invalid_length(
          sort.keys.size(), "sort keys with " + std::to_string(sheet.rows.size()) + " elements, one per row"));
    }
  }
  return Status::ok();
}

void add_staged_rows(MultiSheetData& sheet, StagedSheet staged) {
  // Staged rows always follow the sheet's own rows.
  sheet.rows.append(std::move(staged.rows));
  if (!staged.styles) return;
  if (!sheet.cellStyles) {
    sheet.cellStyles = std::move(staged.styles);
    return;
  }
  // When both carry styles, they are concatenated into a new set: the sheet's own first, then the
  // staged ones.
  CellStyleRows::Builder styles;
  styles.append(*sheet.cellStyles);
  styles.append(*staged.styles);
  sheet.cellStyles = styles.finish();
}

}  // namespace

// Array form: [sheet, rows, cellStyles], all three positional.
Result<SheetRowsPiece> sheet_rows_piece_from_json(const json& value, PreReadCells* cells) {
  SheetRowsPiece piece;
  const FieldReader fields[] = {
      {"sheet", true, store(piece.sheet, u64_from_json)},
      {"rows", true, store(piece.rows, [cells](const json& v) { return text_rows_from_json(v, cells); })},
      {"cellStyles", false,
       store(piece.styles, [cells](const json& v) { return optional_cell_styles_from_json(v, cells); })},
  };
  if (Status read = read_record(value, "SheetRowsPiece", fields, std::size(fields)); !read) {
    return Result<SheetRowsPiece>(read);
  }
  return Result<SheetRowsPiece>(std::move(piece));
}

Result<MultiSheetData> multi_sheet_data_from_json(const json& value, PreReadCells* cells, StagedSheet* staged) {
  MultiSheetData sheet;
  const FieldReader fields[] = {
      {"name", true, store(sheet.name, text_from_json)},
      {"is_active", true, store(sheet.is_active, boolean_from_json)},
      {"rows", true, store(sheet.rows, [cells](const json& v) { return text_rows_from_json(v, cells); })},
      {"cellStyles", false,
       store(sheet.cellStyles, [cells](const json& v) { return optional_cell_styles_from_json(v, cells); })},
      {"rowsHeldBack", false, store(sheet.rowsHeldBack, [](const json& v) {
         // Null reads as 0 held back rather than as a type error.
         return v.is_null() ? Result<std::uint64_t>(std::uint64_t{0}) : u64_from_json(v);
       })},
      {"sourceColumns", false, store(sheet.sourceColumns, optional_positions_from_json)},
      {"sourceRows", false, store(sheet.sourceRows, optional_positions_from_json)},
      {"sorts", false, store(sheet.sorts, sorts_from_json)},
      {"operations", false, store(sheet.operations, operations_from_json)},
  };
  // The array form holds the first four fields only.
  if (Status read = read_record(value, "MultiSheetData", fields, 4); !read) return Result<MultiSheetData>(read);
  // Staged rows are added before the check, so lengths must count them too. With 2 own rows and 3
  // staged, sourceRows needs 5 entries.
  if (staged != nullptr) add_staged_rows(sheet, std::move(*staged));
  if (Status checked = check_continuation(sheet); !checked) return Result<MultiSheetData>(checked);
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
  // In the array form, all six booleans are given positionally in this order.
  if (Status read = read_record(value, "ExportOptions", fields, std::size(fields)); !read) return Result<ExportOptions>(read);
  return Result<ExportOptions>(options);
}

}  // namespace qv
