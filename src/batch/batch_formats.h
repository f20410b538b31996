// The format passes of the batch export, one file each under src/batch/, each
// named by one line of the dispatch table in batch_export.cpp. How a pass is
// built: batch_pass.h.
#pragma once

#include "batch/batch_pass.h"
#include "core/result.h"

namespace qv {

// The threads that deflate the zipped formats' XML (ODS content, XLSX
// worksheet) beside the encoding threads: about half as many, as deflating
// a piece costs less than making it; none when the plan keeps everything
// on the calling thread. The output does not depend on it.
inline std::size_t batch_deflate_workers(const BatchEncodePlan& plan) {
  return plan.workers > 1 ? (plan.workers + 1) / 2 : 0;
}

// "csv", "tsv", "txt" (batch_delimited_text.cpp): one record per accepted row,
// the delimiter ',', TAB or space; every record as many fields as the first.
Status write_delimited_batch(BatchRun& run, char delimiter);
// "json" (batch_json.cpp): one array of typed rows.
Status write_json_batch(BatchRun& run);
// "sql" (batch_sql.cpp): one INSERT INTO exported_table per accepted row.
Status write_sql_batch(BatchRun& run);
// "xml" (batch_xml.cpp): one document of row and cell elements.
Status write_xml_batch(BatchRun& run);
// "html" (batch_html.cpp): one bare table, cells styled from the cell styles.
Status write_html_batch(BatchRun& run);
// "md", "markdown" (batch_markdown.cpp): one table, the separator after its first row.
Status write_markdown_batch(BatchRun& run);
// "rtf" (batch_rtf.cpp): one document of table rows.
Status write_rtf_batch(BatchRun& run);
// "vcf", "vcard" (batch_vcard.cpp): one card per accepted row.
Status write_vcard_batch(BatchRun& run);
// "xlsx", "xls" (batch_xlsx.cpp): one worksheet of typed, styled cells.
Status write_xlsx_batch(BatchRun& run);
// "ods" (batch_ods.cpp): one table "Exported Data" of typed cells.
Status write_ods_batch(BatchRun& run);

// "dbf" (batch_dbf.cpp): one dBase table of character fields Col0, Col1, ...,
// one per cell position of the widest row, each as wide as its longest text
// in bytes (at most 255, longer texts cut at a character boundary with one
// "log-message" warning before the records); every source is read once, the
// rows waiting in temporary files until the fields are known.
Status write_dbf_batch(BatchRun& run);
// "parquet", "feather" and "arrow" (batch_columnar.cpp): one typed table of
// every accepted row, as a Parquet file or an Arrow IPC file.
Status write_parquet_batch(BatchRun& run);
Status write_feather_batch(BatchRun& run);
// "pdf" (batch_pdf.cpp): one headed, framed table per sheet name, over all
// sources, in a document written only once every source is read.
Status write_pdf_batch(BatchRun& run);

}  // namespace qv
