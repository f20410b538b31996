/*
 * Generates the fixed package parts of a new workbook from the worksheet names or count: the
 * workbook, its relationships, the content types, the package relationships and the application
 * properties. Worksheets are numbered from 1 throughout: sheet N is the part
 * xl/worksheets/sheetN.xml, has relationship rIdN and sheetId N, and the styles take the rId after
 * the last worksheet.
 */
#include "xlsx/new_workbook/xlsx_workbook_parts.h"

#include "formats/markup_text.h"

namespace qv::xlsx {

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelationshipsStart =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The workbook's relationships: rId1.. for the worksheets, then the styles.
std::string sheet_relationship_id(std::size_t position) { return "rId" + std::to_string(position); }

// Values go in as they are; the callers pass ids, relationship types and targets built in this
// file from numbers and constants.
void append_relationship(std::string& xml, std::string_view id, std::string_view type, std::string_view target) {
  xml += "<Relationship Id=\"";
  xml += id;
  xml += "\" Type=\"";
  xml += type;
  xml += "\" Target=\"";
  xml += target;
  xml += "\"/>";
}

}  // namespace

// The position is 1-based: 3 gives xl/worksheets/sheet3.xml.
std::string worksheet_part_name(std::size_t position) {
  return "xl/worksheets/sheet" + std::to_string(position) + ".xml";
}

std::string workbook_xml(const std::vector<std::string>& sheet_names) {
  std::string xml(kXmlDeclaration);
  xml +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\""
      " windowHeight=\"9660\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    xml += "<sheet name=\"";
    // Names are escaped for the attribute, so quotes or ampersands in a sheet name keep the XML
    // valid.
    append_xml_attribute(xml, sheet_names[i]);
    // i + 1 links the i-th name to the worksheet relationship that workbook_rels_xml gives the
    // same number.
    xml += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + sheet_relationship_id(i + 1) + "\"/>";
  }
  // fullCalcOnLoad asks the program opening the file to recalculate the workbook.
  xml += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>\n";
  return xml;
}

std::string workbook_rels_xml(std::size_t sheet_count) {
  std::string xml(kXmlDeclaration);
  xml += kRelationshipsStart;
  const std::string worksheet_type = std::string(kOfficeRelationships) + "worksheet";
  for (std::size_t i = 1; i <= sheet_count; ++i) {
    // Targets are relative to xl/, where workbook.xml lives.
    append_relationship(xml, sheet_relationship_id(i), worksheet_type, "worksheets/sheet" + std::to_string(i) + ".xml");
  }
  // With 2 worksheets the styles get rId3, after rId1 and rId2.
  append_relationship(xml, sheet_relationship_id(sheet_count + 1), std::string(kOfficeRelationships) + "styles",
                      "styles.xml");
  xml += "</Relationships>\n";
  return xml;
}

std::string content_types_xml(std::size_t sheet_count) {
  std::string xml(kXmlDeclaration);
  xml +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/app.xml\""
      " ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\""
      " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\""
      " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  // One override per worksheet, named by worksheet_part_name just as the writer names each member.
  for (std::size_t i = 1; i <= sheet_count; ++i) {
    xml += "<Override PartName=\"/" + worksheet_part_name(i) +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  xml += "</Types>\n";
  return xml;
}

std::string package_rels_xml() {
  std::string xml(kXmlDeclaration);
  xml += kRelationshipsStart;
  // The package's entry point: rId1 leads to the workbook and rId2 to the properties part that
  // save adds.
  append_relationship(xml, "rId1", std::string(kOfficeRelationships) + "officeDocument", "xl/workbook.xml");
  append_relationship(xml, "rId2", std::string(kOfficeRelationships) + "extended-properties", "docProps/app.xml");
  xml += "</Relationships>\n";
  return xml;
}

std::string app_properties_xml() {
  std::string xml(kXmlDeclaration);
  xml +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Application>Quorvix Vantorel</Application></Properties>\n";
  return xml;
}

}  // namespace qv::xlsx
