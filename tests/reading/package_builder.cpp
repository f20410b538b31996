/*
 * Writes hand-made XLSX packages for the reading tests. workbook_parts assembles the part list:
 * content types, root relationships, one worksheet per SheetPart, optional shared strings and
 * styles, then workbook.xml and its relationships. write_package zips that list to a path.
 * temp_path places such files in one temporary folder, made on first use and removed with its
 * contents at program exit.
 */
#include "package_builder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <zip.h>

namespace qv::testing {

void write_package(const std::string& path, const Parts& parts) {
  std::filesystem::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, content] : parts) {
    // libzip copies nothing until zip_close, so each source owns a copy.
    void* copy = std::malloc(content.size() + 1);
    std::memcpy(copy, content.data(), content.size());
    // The final 1 tells libzip to free the copy itself once the archive is written or discarded.
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip add " + name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // The sources are only read and compressed here, so a problem with one surfaces as a failure of
  // zip_close.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

std::string shared_strings_xml(const std::vector<std::string>& items) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (const auto& item : items) xml += "<si><t>" + item + "</t></si>";
  return xml + "</sst>";
}

Parts workbook_parts(const std::vector<SheetPart>& sheets, const std::vector<std::string>& shared_strings,
                     const std::string& styles_xml) {
  Parts parts;
  parts.push_back({"[Content_Types].xml",
                   R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>)"});
  parts.push_back({"_rels/.rels",
                   R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"});
  std::string workbook =
      R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Sheet i gets relationship rId(i+1), file sheet(i+1).xml and sheetId i+1; the second sheet,
    // for example, is rId2 in worksheets/sheet2.xml. Shared strings and styles use rIdS and rIdY,
    // which never collide with these.
    const std::string id = "rId" + std::to_string(i + 1);
    const std::string file = "sheet" + std::to_string(i + 1) + ".xml";
    workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
                (sheets[i].state.empty() ? "" : " state=\"" + sheets[i].state + "\"") + " r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/" +
            file + "\"/>";
    // With whole_part set, sheet_data is the complete worksheet part and is stored unchanged.
    // Otherwise it is wrapped in worksheet and sheetData elements.
    parts.push_back({"xl/worksheets/" + file,
                     sheets[i].whole_part
                         ? sheets[i].sheet_data
                         : R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                               sheets[i].sheet_data + "</sheetData></worksheet>"});
  }
  if (!shared_strings.empty()) {
    rels += R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    parts.push_back({"xl/sharedStrings.xml", shared_strings_xml(shared_strings)});
  }
  if (!styles_xml.empty()) {
    rels += R"(<Relationship Id="rIdY" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    parts.push_back({"xl/styles.xml", styles_xml});
  }
  // workbook.xml and its relationships go last because the steps above add one entry per sheet and
  // per optional part to them.
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return parts;
}

namespace {

// The test program's own temporary folder, removed with everything in it when the program ends.
struct TemporaryFolder {
  std::filesystem::path path;
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-reading-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of pattern.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing at program exit.
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string temp_path(const std::string& name) {
  // The function-local static is made on the first call and destroyed at exit, so every file of
  // one test run shares this folder.
  static const TemporaryFolder folder;
  return (folder.path / name).string();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace qv::testing
