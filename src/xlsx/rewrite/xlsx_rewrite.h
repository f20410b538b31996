// The rewrite of an XLSX source workbook with the page's sheets. The package
// is edited in place: only the worksheets of page sheets (and the tables and
// formulas that name a renamed table column), the styles (new
// cell formats cloned from the cells' own; the part added when the workbook
// has none), the workbook part (recalculation on load) and the package's
// calculation chain change; every other part is copied as it is stored. A
// worksheet whose cells, rows and columns the page did not change keeps its
// part byte for byte, whatever lies past the rows and columns the page got.
//
// Each page sheet goes into the first worksheet of exactly the same name
// (sheets without one are skipped); each page cell is written back to the
// cell it was read from (the worksheet's used range may start anywhere). A
// cell is rewritten only when the page's text differs from the cell's value
// (booleans compared without regard to case, numbers by value); a rewritten
// cell loses its formula. An array formula changes only as a whole: edits of
// all its cells replace it, edits of some fail the rewrite with a text naming
// the cell and the array's range; an edited header cell of a table
// renames the table's column, and the formulas naming it follow
// (xlsx_table_columns.h). A cell is restyled only when its page
// style is no longer the one the page received for it, and then only in what
// changed (xlsx_cell_restyle.h). A sheet whose rows or columns the user
// inserted, deleted or sorted moves its worksheet first, operation by
// operation (xlsx_replayed_sheet.h), and its cells are then written at the
// places the operations took them (merged cells whose rows a sort moved
// apart are unmerged and named in the outcome's notes); a sheet sent
// without operations stays where it is. An edited cell that merged cells
// cover, not at the merge's first cell, is written and named in the notes
// with its merge (a spreadsheet does not show it). The skip options choose
// no rows: every cell the user changed is written, also in a row the user
// emptied or made a copy of another, and a row the user did not change keeps
// its source's content where it stands; no row is removed but by the user's
// own Delete Row. With Include Header off the header row keeps its source's
// content. Cells of columns not chosen are not written; the columns of the
// first row that are not chosen are hidden.
// Progress counts the page's rows compared with the worksheets: an event
// before each under the step rule, and the end-of-run event once the file
// is saved.
//
// A large worksheet is first read only as far as the page reaches (its used
// range over every row), and read whole only when the page changed it, so an
// unchanged one is copied as stored at little cost. A part the rewrite must
// read and cannot fails it with a text naming the part and its sheet; every
// part copied as stored is read to its end first, so a damaged one fails it
// too, as does a package the rewrite cannot edit soundly
// (xlsx_rewritable_package.h). What the rewrite holds in memory is bounded
// by the source's size: the text of one part (xlsx_package.h) and the trees
// of the parts it parses (xlsx_xml_part.h). The styles part is read only to
// compare the page's styles and parsed only when a cell is restyled, and
// what follows a worksheet's rows stays text. Past those bounds the rewrite
// fails naming the part and its size. Only a source that is no XLSX package
// gives SourceUnreadable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/export_notes.h"
#include "core/records.h"
#include "core/result.h"
#include "export/export_progress.h"

namespace qv::xlsx {

struct RewriteOutcome {
  enum class Kind {
    Written,           // the destination holds the rewritten workbook
    Failed,            // nothing was written; `status` holds the failure text
    SourceUnreadable,  // the source is no readable XLSX package; nothing was written
  };
  Kind kind = Kind::Written;
  Status status;
  ExportNotes notes;  // when written: what the file could not keep as the page showed it
};

RewriteOutcome rewrite_source_workbook(const std::vector<MultiSheetData>& sheets,
                                       const std::vector<std::uint64_t>& columns, const std::string& source_path,
                                       const std::string& destination_path, const ExportOptions& options,
                                       EventSink& app);

}  // namespace qv::xlsx
