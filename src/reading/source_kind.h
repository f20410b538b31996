// What kind of source a path names, from its extension in any letter case.
#pragma once

#include <string_view>

namespace qv {

enum class SourceKind { None, CommaText, TabText, Workbook };

// ".csv": comma-separated; ".tsv", ".txt": TAB-separated; ".xlsx", ".xls":
// workbook; anything else, or a path shorter than 4 bytes: none.
SourceKind source_kind_of(std::string_view path);

// True when the path ends in ".xlsx" in any letter case (the workbooks whose
// cell styles the loader shows).
bool has_xlsx_extension(std::string_view path);

}  // namespace qv
