// The fixed parts of a new workbook's package around its worksheets and
// styles: the content types, the package's and the workbook's relationships,
// the workbook part that names the worksheets, and the document properties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx {

// The part names in the package.
std::string worksheet_part_name(std::size_t position);  // from 1: "xl/worksheets/sheet1.xml"
inline constexpr std::string_view kWorkbookPartName = "xl/workbook.xml";
inline constexpr std::string_view kWorkbookRelsPartName = "xl/_rels/workbook.xml.rels";
inline constexpr std::string_view kStylesPartName = "xl/styles.xml";
inline constexpr std::string_view kContentTypesPartName = "[Content_Types].xml";
inline constexpr std::string_view kPackageRelsPartName = "_rels/.rels";
inline constexpr std::string_view kAppPropertiesPartName = "docProps/app.xml";

// `sheet_names`: the worksheets in order, names already valid and unique.
std::string workbook_xml(const std::vector<std::string>& sheet_names);
std::string workbook_rels_xml(std::size_t sheet_count);
std::string content_types_xml(std::size_t sheet_count);
std::string package_rels_xml();
std::string app_properties_xml();

}  // namespace qv::xlsx
