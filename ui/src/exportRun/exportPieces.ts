// The back end's export of a file's sheets, sent so that no message holds every cell: the rows
// and styles of the sheets go ahead in pieces of a few MB ("export_preview_rows", each answered
// before the next is made), then "export_preview_data" with the sheets' other fields and the
// export's id, which takes the rows staged under it. The web view keeps copies of a message in
// the program while it hands it over, and the page builds one piece's text at a time.
import { invoke, invokeJson, jsonText } from '../bridge';
import type { MultiSheetData } from './exportRecords';

/** What a piece's text may reach before the next row goes to a new piece (one row may pass it). */
export const PIECE_TEXT_LENGTH = 4 << 20;

/** The arguments of "export_preview_data" as the run makes them. */
export type ExportPreviewArgs = { sheets: MultiSheetData[] } & Record<string, unknown>;

type RowSheet = Pick<MultiSheetData, 'rows' | 'cellStyles'>;

/**
 * The JSON texts of the pieces' `sheets`, in order: each an array of {sheet, rows, cellStyles}
 * (cellStyles only for a sheet that has styles), a sheet's rows and style rows continuing where
 * the piece before left them. Made one piece at a time, as they are taken.
 */
export function* rowPieces(sheets: readonly RowSheet[], pieceTextLength = PIECE_TEXT_LENGTH): Generator<string> {
  let entries: string[] = [];
  let length = 0;
  let rows: string[] = [];
  let styles: string[] = [];
  let current = -1;
  const closeEntry = () => {
    if (rows.length === 0 && styles.length === 0) return;
    const styled = sheets[current].cellStyles ? `,"cellStyles":[${styles.join(',')}]` : '';
    entries.push(`{"sheet":${current},"rows":[${rows.join(',')}]${styled}}`);
    rows = [];
    styles = [];
  };
  const take = (): string => {
    closeEntry();
    const piece = `[${entries.join(',')}]`;
    entries = [];
    length = 0;
    return piece;
  };
  for (let i = 0; i < sheets.length; i++) {
    closeEntry();
    current = i;
    const { rows: textRows, cellStyles } = sheets[i];
    const count = Math.max(textRows.length, cellStyles?.length ?? 0);
    for (let r = 0; r < count; r++) {
      if (length >= pieceTextLength) yield take();
      if (r < textRows.length) {
        const text = JSON.stringify(textRows[r]);
        rows.push(text);
        length += text.length + 1;
      }
      if (cellStyles && r < cellStyles.length) {
        const text = jsonText(cellStyles[r]);
        styles.push(text);
        length += text.length + 1;
      }
    }
  }
  if (length > 0) yield take();
}

let nextExportId = 1;

/** Sends the rows ahead in pieces, then the export call; resolves or rejects with its answer. */
export async function exportPreviewData(args: ExportPreviewArgs, pieceTextLength = PIECE_TEXT_LENGTH): Promise<unknown> {
  const exportId = nextExportId++;
  let piece = 0;
  for (const sheets of rowPieces(args.sheets, pieceTextLength)) {
    await invokeJson('export_preview_rows', `{"exportId":${exportId},"piece":${piece},"sheets":${sheets}}`);
    piece++;
  }
  // The call keeps whether each sheet has styles; its rows and styles are all staged.
  const sheets = args.sheets.map((s) => ({ ...s, rows: [], cellStyles: s.cellStyles ? [] : null }));
  return invoke('export_preview_data', piece > 0 ? { ...args, sheets, exportId } : { ...args, sheets });
}

/**
 * What the back end's answer to "export_preview_data" tells the user about the written file
 * (what it could not keep as the page showed it): the texts of its `notes`; none for a null answer.
 */
export function exportNotes(answer: unknown): string[] {
  if (typeof answer !== 'object' || answer === null) return [];
  const notes = (answer as { notes?: unknown }).notes;
  return Array.isArray(notes) ? notes.filter((note): note is string => typeof note === 'string') : [];
}
