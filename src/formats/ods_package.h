// An OpenDocument spreadsheet package: the zip archive that holds "mimetype"
// first and uncompressed (so a reader recognises the file by its first
// bytes), the manifest, a minimal styles and meta part, and the content part.
//
// OdsPackageWriter streams the package: the content part is compressed as it
// is written, so no more than a piece of it is ever held.
//
//   OdsPackageWriter package(sink);
//   package.begin();
//   package.write_content(piece); ...      // content.xml, e.g. from OdsContentWriter
//   package.finish();
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/zip_stream_writer.h"

namespace qv {

class OdsPackageWriter {
 public:
  // `sink` receives the package's bytes in order.
  explicit OdsPackageWriter(ZipStreamWriter::ByteSink sink);

  // Writes the fixed parts and opens content.xml.
  Status begin();
  Status write_content(std::string_view xml);
  // Closes content.xml and writes the archive's directory.
  Status finish();

  // Failures: the sink's own text, or the packaging problem as ods_texts words it.
 private:
  Status worded(Status status) const;

  bool sink_failed_ = false;
  ZipStreamWriter zip_;
};

}  // namespace qv
