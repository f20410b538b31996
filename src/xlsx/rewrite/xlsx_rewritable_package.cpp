#include "xlsx/rewrite/xlsx_rewritable_package.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/xlsx_texts.h"

namespace qv::xlsx {

namespace {


bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when unpacking an entry of this name would write outside the folder
// it is unpacked into, on any system: '/' and '\' both separate folders.
bool leads_outside(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return true;
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return true;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(begin, end - begin) == "..") return true;
    begin = end + 1;
  }
  return false;
}

// Who uses each part, so that a second user is found.
class PartUsers {
 public:
  // Failure when another user has `part` already.
  Status add(const std::string& part, const std::string& user) {
    const auto [earlier, added] = users_.emplace(part, user);
    if (added || earlier->second == user) return Status::ok();
    return Status::failure(shared_part_text(part, earlier->second, user));
  }

 private:
  std::map<std::string, std::string> users_;
};

}  // namespace

Status check_rewritable_package(const ZipPackage& package, const WorkbookParts& parts) {
  std::vector<std::string> names = package.part_names();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (leads_outside(name)) return Status::failure(outside_entry_name_text(name));
  }
  if (const auto& clash = package.name_clash()) {
    return Status::failure(stored_twice_text(clash->first, clash->second));
  }

  PartUsers users;
  if (Status used = users.add(parts.workbook_part, "the workbook"); !used) return used;
  if (parts.styles_part) {
    if (Status used = users.add(*parts.styles_part, "the cell formats"); !used) return used;
  }
  if (parts.shared_strings_part) {
    if (Status used = users.add(*parts.shared_strings_part, "the texts of every sheet"); !used) return used;
  }
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.part.empty()) continue;
    if (Status used = users.add(entry.part, of_sheet(entry.name)); !used) return used;
  }
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.part.empty() || entry.kind != SheetPartKind::Worksheet) continue;
    // The parts the rewrite edits as the sheet's own.
    for (const RelatedPart& related : related_parts(package, entry.part, {"comments", "vmlDrawing", "table", "drawing"})) {
      const auto stored = package.find(related.part);
      if (!stored) continue;
      if (Status used = users.add(*stored, of_sheet(entry.name)); !used) return used;
    }
  }
  return Status::ok();
}

}  // namespace qv::xlsx
