// Feeds XLSX packages to the workbook reader and the loader. The input is
// either the file's bytes as they are (first byte even) or, to reach the XML
// readers, the texts of the workbook, two worksheets, the shared strings and
// the styles, separated by 0x01 bytes, zipped into a package here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "loading/stream_workbook.h"
#include "reading/read_source_rows.h"

namespace {

struct CountingSink : qv::EventSink {
  std::size_t events = 0;
  void emit(std::string_view, std::string) override { ++events; }
};

const char* kRootRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char* kWorkbookRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

bool write_package(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const char* names[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                         "xl/sharedStrings.xml", "xl/styles.xml"};
  std::vector<std::string> texts;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 1 && texts.size() < 4) {
      texts.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  texts.push_back(current);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  auto add = [&](const char* name, const std::string& text) {
    // libzip takes no ownership of an empty buffer.
    void* copy = text.empty() ? nullptr : std::malloc(text.size());
    if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
    zip_source_t* source = zip_source_buffer(archive, copy, text.size(), copy != nullptr);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    if (index < 0) zip_source_free(source);
    else zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  add("_rels/.rels", kRootRels);
  add("xl/_rels/workbook.xml.rels", kWorkbookRels);
  for (std::size_t i = 0; i < texts.size(); ++i) add(names[i], texts[i]);
  if (zip_close(archive) == 0) return true;
  zip_discard(archive);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string path = "/tmp/qv-fuzz-" + std::to_string(getpid()) + ".xlsx";
  if (data[0] & 1) {
    if (!write_package(path, data + 1, size - 1)) return 0;
  } else {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
  }
  // Whole-sheet ranges are legal; stop after a few thousand rows to keep each run short.
  std::size_t rows = 0;
  (void)qv::read_source_rows_with_styles(
      path, [&](std::string_view, const std::vector<qv::CellValue>& row, const std::vector<const qv::CellStyle*>& styles) {
        if (row.size() != styles.size()) __builtin_trap();
        return ++rows < 2000 ? qv::Status::ok() : qv::Status::failure("enough");
      });
  CountingSink sink;
  const qv::Status streamed = qv::stream_workbook(sink, path).status();
  if (!streamed.is_ok() && sink.events != 1) __builtin_trap();  // an unopenable workbook sends its error alone
  return 0;
}
