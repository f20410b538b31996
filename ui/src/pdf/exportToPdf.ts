// Builds a PDF of the given sheets in the page (A4 landscape, one titled table per sheet,
// each cell styled from its CellStyle) and has the back end store the bytes.
import { jsPDF } from 'jspdf';
import { autoTable, type CellHookData } from 'jspdf-autotable';
import { invoke } from '../bridge';
import type { MultiSheetData } from '../exportRun/exportRecords';
import { pdfCellPatch, styleForCell } from './cellStyleMapping';
import { fixCidOrdering, replaceTextMaps } from './pdfFixups';
import { pdfTableRows } from './tableRows';
import { addRobotoFont, PDF_FONT } from './robotoFont';
import { addFallbackFonts, wideTextMaps } from './fallbackFont';

function* documentTexts(records: readonly MultiSheetData[]): Generator<string> {
  for (const record of records) {
    yield record.name;
    for (const row of record.rows) yield* row;
  }
}

/**
 * The document's bytes, or null when the records hold letters of a script that none of the
 * page's typefaces has: the back end's PDF writer, which carries a face for more scripts, is
 * left to write those.
 */
export async function buildPdf(records: readonly MultiSheetData[]): Promise<Uint8Array | null> {
  const doc = new jsPDF({ orientation: 'landscape', unit: 'pt', format: 'a4' });
  await addRobotoFont(doc);
  const fallbacks = await addFallbackFonts(doc, documentTexts(records));
  if (fallbacks.lacksScript) return null;
  doc.setFont(PDF_FONT, 'normal');
  records.forEach((record, index) => {
    if (index > 0) doc.addPage();
    doc.setFont(PDF_FONT, 'normal');
    doc.setFontSize(16);
    doc.text(`Sheet: ${record.name}`, 40, 40);
    const { head, body } = pdfTableRows(record.rows);
    autoTable(doc, {
      startY: 60,
      head,
      body,
      theme: 'grid',
      horizontalPageBreak: true,
      horizontalPageBreakRepeat: 0,
      styles: { font: PDF_FONT, fontSize: 10, cellPadding: 4, textColor: [0, 0, 0], lineColor: [200, 200, 200], lineWidth: 1 },
      headStyles: { fillColor: [240, 240, 240], textColor: [0, 0, 0], fontStyle: 'bold' },
      // Styles are applied when a cell is parsed, so that a larger font also makes its row taller.
      didParseCell: (data: CellHookData) => {
        const style = styleForCell(record.cellStyles, data.section, data.row.index, data.column.index);
        Object.assign(data.cell.styles, pdfCellPatch(style));
      },
    });
  });
  const bytes = fixCidOrdering(new Uint8Array(doc.output('arraybuffer')));
  return replaceTextMaps(bytes, wideTextMaps(fallbacks.faces));
}

/**
 * Writes one PDF file of the records at `target`; fails with the back end's failure text.
 * Gives false, writing nothing, for records that the back end is to write (see buildPdf).
 */
export async function exportToPdf(records: MultiSheetData[], target: string): Promise<boolean> {
  const bytes = await buildPdf(records);
  if (bytes === null) return false;
  await invoke('save_pdf_file', { path: target, data: bytes });
  return true;
}
