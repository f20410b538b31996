// What an export tells the user besides writing its file: one plain text for
// each thing the written file could not keep as the page showed it. The page
// shows them in the run's summary and its session log.
#pragma once

#include <string>
#include <vector>

namespace qv {

using ExportNotes = std::vector<std::string>;

}  // namespace qv
