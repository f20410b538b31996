/*
 * Builds an OpenDocument spreadsheet zip through ZipStreamWriter. The fixed parts come first:
 * "mimetype" stored, then the deflated manifest, styles and meta. Then content.xml is either
 * streamed in pieces between begin and finish, or written whole from a spool of deflated rows.
 * Every zip status passes through worded, which keeps a sink failure's own text and rewords any
 * other failure.
 */
#include "formats/ods_package.h"

#include <string_view>

#include "formats/ods_content.h"
#include "formats/ods_texts.h"

namespace qv {
namespace {

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kContentPartName = "content.xml";

// The manifest lists the root with the spreadsheet media type and the three XML parts; "mimetype"
// itself has no entry.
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

}  // namespace

OdsPackageWriter::OdsPackageWriter(ZipStreamWriter::ByteSink sink)
    : zip_([this, sink = std::move(sink)](std::string_view bytes) {
        Status status = sink(bytes);
        if (!status) sink_failed_ = true;
        return status;
      }) {}

// Success passes unchanged, and so does any failure once the sink has failed. Any other failure is
// reworded: a zip message "x" becomes "Failed to write the ODS package: x".
Status OdsPackageWriter::worded(Status status) const {
  if (status || sink_failed_) return status;
  return Status::failure(ods_texts::package_failed(status.message()));
}

Status OdsPackageWriter::write_fixed_parts() {
  // "mimetype" first and stored, so a reader knows the file by its first bytes.
  Status status = zip_.add_stored("mimetype", kMimeType);
  // Each later part is added only while all earlier ones succeeded, so the first failure is the
  // one reported.
  if (status) status = zip_.add_deflated("META-INF/manifest.xml", manifest_xml());
  if (status) status = zip_.add_deflated("styles.xml", styles_xml());
  if (status) status = zip_.add_deflated("meta.xml", meta_xml());
  return worded(std::move(status));
}

Status OdsPackageWriter::begin() {
  // Its status is already worded, so it is returned as is.
  if (Status fixed = write_fixed_parts(); !fixed) return fixed;
  return worded(zip_.begin_deflated(kContentPartName));
}

Status OdsPackageWriter::add_spooled_content(DeflateSpool& body, std::string_view head, std::string_view tail) {
  // Used after write_fixed_parts in place of begin; the spool writes the whole member, with
  // deflater_ compressing head and tail.
  return worded(body.write_member(zip_, kContentPartName, head, tail, deflater_));
}

Status OdsPackageWriter::write_content(std::string_view xml) { return worded(zip_.write(xml)); }

Status OdsPackageWriter::finish() { return worded(zip_.finish()); }

}  // namespace qv
