// The sixteen output formats offered on the Export Settings screen, in display order.

export interface ExportFormat {
  /** Format identifier sent to the back end. */
  id: string;
  /** The card's label. */
  name: string;
  /** Extension with its point. */
  ext: string;
  /** Picture at the page's root. */
  icon: string;
  /** The identifier the back end writes the card's file with, where it is not `id`. */
  writtenAs?: string;
}

export const EXPORT_FORMATS: readonly ExportFormat[] = [
  { id: 'pdf', name: 'PDF Document', ext: '.pdf', icon: 'pdf.svg' },
  { id: 'xlsx', name: 'Excel Workbook', ext: '.xlsx', icon: 'xlsx.svg' },
  { id: 'xls', name: 'Excel 97-2003', ext: '.xls', icon: 'xls.svg' },
  { id: 'csv', name: 'Comma Delimited', ext: '.csv', icon: 'csv.svg' },
  { id: 'xml', name: 'XML Data', ext: '.xml', icon: 'xml.svg' },
  { id: 'dbf', name: 'dBase File', ext: '.dbf', icon: 'dbf.svg' },
  { id: 'md', name: 'Markdown', ext: '.md', icon: 'readme.svg' },
  { id: 'rtf', name: 'Rich Text Format', ext: '.rtf', icon: 'rtf.svg' },
  { id: 'feather', name: 'Feather Format', ext: '.feather', icon: 'feather.svg' },
  { id: 'parquet', name: 'Apache Parquet', ext: '.parquet', icon: 'parquet.svg' },
  // The back end's "txt" separates fields by spaces; the card promises tabs.
  { id: 'txt', name: 'Tab Delimited', ext: '.txt', icon: 'txt.svg', writtenAs: 'tsv' },
  { id: 'html', name: 'HTML Web Page', ext: '.html', icon: 'html.svg' },
  { id: 'json', name: 'JSON Format', ext: '.json', icon: 'json.svg' },
  { id: 'ods', name: 'OpenDocument Spreadsheet', ext: '.ods', icon: 'ods.svg' },
  { id: 'sql', name: 'SQL Format', ext: '.sql', icon: 'sql.svg' },
  { id: 'vcard', name: 'vcard Format', ext: '.vcf', icon: 'vcf.svg' },
];

/** The card's large label: the extension without its point, upper-cased. */
export function formatBadge(format: ExportFormat): string {
  return format.ext.replace(/^\./, '').toUpperCase();
}

/** The identifier the back end is asked to write a card's file with. */
export function writtenFormat(id: string): string {
  return EXPORT_FORMATS.find((f) => f.id === id)?.writtenAs ?? id;
}
