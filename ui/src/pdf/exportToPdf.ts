// Builds a PDF of the given sheets in the page (A4 landscape, one titled table per sheet,
// each cell styled from its CellStyle) and has the back end store the bytes.
import { jsPDF } from 'jspdf';
import { autoTable, type CellHookData } from 'jspdf-autotable';
import { invoke } from '../bridge';
import type { MultiSheetData } from '../exportRun/exportRecords';
import { pdfCellPatch, styleForCell } from './cellStyleMapping';
import { fixCidOrdering, replaceTextMaps } from './pdfFixups';
import { pdfTableRows } from './tableRows';
import { drawnText } from './drawnText';
import { addRobotoFont, PDF_FONT } from './robotoFont';
import { addFallbackFonts, wideTextMaps } from './fallbackFont';

/** A sheet's title and table, every text as it is drawn. */
interface DrawnSheet {
  title: string;
  head: string[][] | undefined;
  body: string[][];
  cellStyles: MultiSheetData['cellStyles'];
}

function* documentTexts(sheets: readonly DrawnSheet[]): Generator<string> {
  for (const sheet of sheets) {
    yield sheet.title;
    for (const row of sheet.head ?? []) yield* row;
    for (const row of sheet.body) yield* row;
  }
}

/**
 * The document's bytes, or null when the records hold letters of a script or emoji that none
 * of the page's typefaces has: the back end's PDF writer, which carries faces for more scripts
 * and a colour emoji face, is left to write those.
 */
export async function buildPdf(records: readonly MultiSheetData[]): Promise<Uint8Array | null> {
  const doc = new jsPDF({ orientation: 'landscape', unit: 'pt', format: 'a4', compress: true });
  await addRobotoFont(doc);
  const sheets: DrawnSheet[] = records.map((record) => ({
    title: drawnText(`Sheet: ${record.name}`),
    ...pdfTableRows(record.rows),
    cellStyles: record.cellStyles,
  }));
  const fallbacks = await addFallbackFonts(doc, documentTexts(sheets));
  if (fallbacks.leftToBackEnd) return null;
  doc.setFont(PDF_FONT, 'normal');
  sheets.forEach(({ title, head, body, cellStyles }, index) => {
    if (index > 0) doc.addPage();
    doc.setFont(PDF_FONT, 'normal');
    doc.setFontSize(16);
    doc.text(title, 40, 40);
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
        const style = styleForCell(cellStyles, data.section, data.row.index, data.column.index);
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
