#include "formats/ods_package.h"

#include <cstdio>
#include <string_view>

#include <zip.h>

#include "formats/ods_content.h"
#include "formats/ods_texts.h"

namespace qv {
namespace {

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

std::string manifest_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"";
  xml += kOdsVersion;
  xml += "\">\n <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"";
  xml += kOdsVersion;
  xml += "\" manifest:media-type=\"";
  xml += kMimeType;
  xml +=
      "\"/>\n"
      " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
      " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
      " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
      "</manifest:manifest>\n";
  return xml;
}

std::string styles_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"";
  xml += kOdsVersion;
  xml += "\"/>\n";
  return xml;
}

std::string meta_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"";
  xml += kOdsVersion;
  xml += "\"><office:meta><meta:generator>Quorvix Vantorel</meta:generator></office:meta></office:document-meta>\n";
  return xml;
}

std::string error_text(zip_error_t* error) { return ods_texts::package_failed(zip_error_strerror(error)); }

// Adds one member whose bytes live until zip_close.
bool add_member(zip_t* archive, const char* name, std::string_view bytes, bool stored) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                  0) == 0;
}

// The bytes an in-memory source holds after the archive was closed over it.
Result<std::string> read_all(zip_source_t* memory) {
  if (zip_source_open(memory) != 0) return Result<std::string>::failure(error_text(zip_source_error(memory)));
  std::string bytes;
  zip_int64_t length = -1;
  if (zip_source_seek(memory, 0, SEEK_END) == 0) length = zip_source_tell(memory);
  if (length >= 0 && zip_source_seek(memory, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<std::size_t>(length));
    if (zip_source_read(memory, bytes.data(), static_cast<zip_uint64_t>(length)) != length) length = -1;
  }
  if (length < 0) {
    Result<std::string> failure = Result<std::string>::failure(error_text(zip_source_error(memory)));
    zip_source_close(memory);
    return failure;
  }
  zip_source_close(memory);
  return bytes;
}

}  // namespace

Result<std::string> ods_package(const std::string& content_xml) {
  const std::string manifest = manifest_xml();
  const std::string styles = styles_xml();
  const std::string meta = meta_xml();

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory == nullptr) {
    Result<std::string> failure = Result<std::string>::failure(error_text(&error));
    zip_error_fini(&error);
    return failure;
  }
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    Result<std::string> failure = Result<std::string>::failure(error_text(&error));
    zip_error_fini(&error);
    zip_source_free(memory);
    return failure;
  }
  zip_error_fini(&error);
  // Keeps the memory source alive past zip_close, which would free it.
  zip_source_keep(memory);

  const bool added = add_member(archive, "mimetype", kMimeType, true) &&
                     add_member(archive, "META-INF/manifest.xml", manifest, false) &&
                     add_member(archive, "styles.xml", styles, false) && add_member(archive, "meta.xml", meta, false) &&
                     add_member(archive, "content.xml", content_xml, false);
  if (!added || zip_close(archive) != 0) {
    Result<std::string> failure = Result<std::string>::failure(ods_texts::package_failed(zip_strerror(archive)));
    zip_discard(archive);
    zip_source_free(memory);
    return failure;
  }
  Result<std::string> bytes = read_all(memory);
  zip_source_free(memory);
  return bytes;
}

}  // namespace qv
