// A DBF table's rows in a compact form, kept while the reading that finds
// the fields' lengths goes on (the header states them ahead of the first
// record) and laid out as records once the fields are known. Each row: the
// count of its texts (7 bits a byte, low first, the top bit set on all but
// the last byte), then each text as one length byte and its bytes, already
// cut to a field's largest length at a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/dbf_table.h"

namespace qv {

// Starts a row of `texts` texts; append_dbf_spooled_text then adds each.
void append_dbf_spooled_row(std::string& out, std::size_t texts);
void append_dbf_spooled_text(std::string& out, std::string_view text);

// Appends to `out` the records of rows [skip, skip + count) of `rows` (a run
// of spooled rows), laid out in `fields` (a row's texts past the fields are
// left out, its fields past its texts filled with spaces). Failure: `damaged`
// when the bytes end inside a row or before the last.
Status append_dbf_spooled_records(std::string& out, std::string_view rows, std::size_t skip, std::size_t count,
                                  const std::vector<DbfField>& fields, std::vector<std::string_view>& texts,
                                  std::string_view damaged);

}  // namespace qv
