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
//
// Or, for a content part whose rows were deflated and spooled elsewhere
// before its head was known (deflate_spool.h):
//
//   package.write_fixed_parts();
//   package.add_spooled_content(rows, head, tail);
//   package.finish();
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/deflate_piece.h"
#include "formats/deflate_spool.h"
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

  // The fixed parts alone.
  Status write_fixed_parts();
  // content.xml whole: `head`, the spooled body, `tail`.
  Status add_spooled_content(DeflateSpool& body, std::string_view head, std::string_view tail);

  // Failures: the sink's own text, or the packaging problem as ods_texts words it.
 private:
  Status worded(Status status) const;

  bool sink_failed_ = false;
  ZipStreamWriter zip_;
  PieceDeflater deflater_;  // the spooled content's head and tail
};

}  // namespace qv
