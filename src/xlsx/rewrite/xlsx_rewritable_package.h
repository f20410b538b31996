// What makes a source package one that the rewrite cannot edit soundly,
// found before anything is edited. The rewrite copies every entry of the
// source into its output and edits parts by name and per sheet, so it
// refuses a package with
// - an entry whose name leads outside the folder the package is unpacked
//   into (an absolute name, a drive, a ".." segment), which would go into
//   the output as a trap for anyone who unpacks it;
// - two entries that one part name finds (the same name stored twice, or
//   names differing only in letter case or in '\' for '/'), since the
//   rewrite edits the first and other readers may show the other;
// - a part that two sheets lead to (a worksheet, or a sheet's notes, note
//   shapes, tables or drawing), since an edit of one sheet would change or
//   undo the other's.
#pragma once

#include "core/result.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/zip_package.h"

namespace qv::xlsx {

// Failure: the first such entry or part, named, and why.
Status check_rewritable_package(const ZipPackage& package, const WorkbookParts& parts);

}  // namespace qv::xlsx
