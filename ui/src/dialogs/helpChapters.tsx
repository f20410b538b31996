// The built-in guide's four chapters.
import type { ReactNode } from 'react';
import { Eye, FileText, Info, Settings, type LucideIcon } from 'lucide-react';
import { PRODUCT_NAME } from '../shell/texts';

export interface HelpChapter {
  icon: LucideIcon;
  label: string;
  body: ReactNode;
}

function Box({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="rounded-lg border border-gray-200 bg-gray-50 p-3 dark:border-gray-700 dark:bg-gray-800/60">
      <h4 className="mb-1 text-sm font-bold text-blue-700 dark:text-blue-300">{title}</h4>
      <p className="text-xs leading-relaxed text-gray-600 dark:text-gray-300">{children}</p>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="mt-4">
      <h4 className="mb-2 text-sm font-bold">{title}</h4>
      {children}
    </section>
  );
}

const EXPORT_TAGS = ['XLSX', 'CSV', 'JSON', 'PDF', 'SQL', 'HTML', 'XML', 'Markdown', 'ODS', 'RTF', 'VCard (VCF)', 'DBF', 'Parquet', 'Arrow'];

const lead = 'text-sm leading-relaxed text-gray-600 dark:text-gray-300';

export const HELP_CHAPTERS: HelpChapter[] = [
  {
    icon: Info,
    label: ' Overview',
    body: (
      <>
        <h3 className="mb-2 text-lg font-bold">Overview</h3>
        <p className={lead}>
          <strong>{PRODUCT_NAME}</strong> is a professional utility for transforming data, not just a viewer for
          spreadsheets.
        </p>
        <div className="mt-4 grid grid-cols-2 gap-3">
          <Box title="Advanced Viewer">
            Work with large data sets: search them, style cells, edit values directly, move between sheets and select
            blocks of cells with a rubber band.
          </Box>
          <Box title="Powerful Converter">
            Convert to more than fifteen formats, among them JSON, PDF, SQL, Parquet, XML and DBF, with options that
            clean the data on the way.
          </Box>
        </div>
        <p className="mt-4 text-xs text-gray-500 dark:text-gray-400">Pick a chapter on the left to learn each step.</p>
      </>
    ),
  },
  {
    icon: FileText,
    label: ' 1: Import Data',
    body: (
      <>
        <h3 className="mb-2 text-lg font-bold">Chapter 1: Import Data</h3>
        <p className={lead}>The import screen takes single files as well as large batches of files.</p>
        <Section title="Supported Formats">
          <p className={lead}>
            Workbooks: <strong>.xlsx</strong> and <strong>.xls</strong>. Flat files: <strong>.csv</strong>,{' '}
            <strong>.tsv</strong> and <strong>.txt</strong>.
          </p>
        </Section>
        <Section title="Batch Ingestion Methods">
          <div className="grid grid-cols-2 gap-3">
            <Box title="Add File / Folder">
              Choose one or more files, or a whole folder: the folder is searched through all its sub-folders and
              every suitable file is queued.
            </Box>
            <Box title="Drag & Drop">Drag files or folders from your system onto the window to queue them.</Box>
          </div>
        </Section>
        <Section title="Queue Management">
          <p className={lead}>Review the queued files and remove any entry before you go on.</p>
        </Section>
      </>
    ),
  },
  {
    icon: Eye,
    label: ' 2: Data Inspection',
    body: (
      <>
        <h3 className="mb-2 text-lg font-bold">Chapter 2: Data Inspection &amp; Editing</h3>
        <p className={lead}>Check, clean and change your data in the grid before converting it.</p>
        <div className="mt-4 grid grid-cols-2 gap-3">
          <Box title="Global Search">Find text or numbers across the whole data.</Box>
          <Box title="Multi-Sheet Support">Move between the sheets of a workbook with the tabs below the grid.</Box>
          <Box title="Direct Cell Editing">Switch on "Enable Edit", then double-click a cell to change it.</Box>
          <Box title="Rubber-band Selection">Click and drag to select a block of cells.</Box>
        </div>
      </>
    ),
  },
  {
    icon: Settings,
    label: ' 3: Conversion Engine',
    body: (
      <>
        <h3 className="mb-2 text-lg font-bold">Chapter 3: Conversion Engine</h3>
        <p className={lead}>The conversion engine is the core of {PRODUCT_NAME}.</p>
        <Section title="Supported Export Formats">
          <div className="flex flex-wrap gap-1.5">
            {EXPORT_TAGS.map((tag) => (
              <span key={tag} className="rounded bg-blue-50 px-2 py-0.5 text-xs font-semibold text-blue-700 dark:bg-blue-900/40 dark:text-blue-300">
                {tag}
              </span>
            ))}
          </div>
        </Section>
        <Section title="Data Cleaning Options">
          <p className={lead}>Before writing, the data can be cleaned with these options:</p>
          <ul className="mt-2 list-disc space-y-1 pl-5 text-xs text-gray-600 dark:text-gray-300">
            <li><strong>Skip Duplicates:</strong> redundant rows are left out.</li>
            <li><strong>Skip Empty Rows/Cols:</strong> empty rows and columns are dropped.</li>
            <li><strong>Header Management:</strong> include the header row, or freeze it in spreadsheet outputs.</li>
            <li><strong>Auto-Size Columns:</strong> column widths are fitted to their content in spreadsheet outputs.</li>
          </ul>
        </Section>
        <Section title="Styling Preservation">
          <p className={lead}>
            Cell styling applied during inspection, such as colours and font weights, is kept in rich outputs like
            XLSX, HTML and PDF.
          </p>
        </Section>
      </>
    ),
  },
];
