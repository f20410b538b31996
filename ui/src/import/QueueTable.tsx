// The import queue: one row per entry, or the illustration while it is empty.
import { Trash2 } from 'lucide-react';
import type { ImportedFile } from '../types';
import { importTexts } from './texts';

export function statusColorClass(status: ImportedFile['status']): string {
  return status === 'Error' ? 'text-red-600 dark:text-red-400' : 'text-green-600 dark:text-green-400';
}

function EmptyQueue() {
  return (
    <tr>
      <td colSpan={4} className="py-10">
        <div className="flex flex-col items-center text-center">
          <img src="/excel_import.png" alt={importTexts.emptyAlt} className="h-[180px] w-[180px] object-cover opacity-60" />
          <h3 className="mt-2 text-base font-bold text-gray-700 dark:text-gray-200">{importTexts.emptyHeading}</h3>
          <p className="mt-1 max-w-md text-xs text-gray-500 dark:text-gray-400">
            {importTexts.emptyLead}
            <span className="font-semibold">{importTexts.emptyExcel}</span>
            {importTexts.emptyAnd}
            <span className="font-semibold">{importTexts.emptyCsv}</span>
            {importTexts.emptyTail}
          </p>
        </div>
      </td>
    </tr>
  );
}

function QueueRow({ file, onRemove }: { file: ImportedFile; onRemove: (id: string) => void }) {
  return (
    <tr className="border-b border-gray-100 dark:border-gray-800" data-testid="queue-row">
      <td className="px-3 py-2">
        <div className="text-sm font-bold text-gray-800 dark:text-gray-100">{file.name}</div>
        <div className="max-w-[250px] truncate text-[11px] text-gray-500 dark:text-gray-400" title={file.path}>
          {file.path}
        </div>
        {file.error && (
          <div className="max-w-[250px] truncate text-[11px] text-red-600 dark:text-red-400" title={file.error}>
            {file.error}
          </div>
        )}
      </td>
      <td className="px-3 py-2 text-right text-xs text-gray-600 dark:text-gray-300">{file.size}</td>
      <td className={`px-3 py-2 text-center text-xs font-bold ${statusColorClass(file.status)}`}>{file.status}</td>
      <td className="w-10 px-2 py-2 text-center">
        <button
          type="button"
          aria-label={importTexts.removeEntry}
          title={importTexts.removeEntry}
          onClick={() => onRemove(file.id)}
          className="rounded p-1 text-gray-400 hover:bg-red-50 hover:text-red-600 dark:hover:bg-red-900/30"
        >
          <Trash2 size={12} />
        </button>
      </td>
    </tr>
  );
}

export default function QueueTable({ files, onRemove }: { files: ImportedFile[]; onRemove: (id: string) => void }) {
  const head = 'sticky top-0 z-10 bg-gray-100 px-3 py-2 text-xs font-semibold text-gray-600 dark:bg-gray-800 dark:text-gray-300';
  return (
    <div className="min-h-0 flex-1 overflow-auto rounded-lg border border-gray-200 dark:border-gray-700">
      <table className="w-full border-collapse text-left">
        <thead>
          <tr>
            <th className={head}>{importTexts.colFilename}</th>
            <th className={`${head} text-right`}>{importTexts.colSize}</th>
            <th className={`${head} text-center`}>{importTexts.colStatus}</th>
            <th className={`${head} w-10`} />
          </tr>
        </thead>
        <tbody>
          {files.length === 0 ? <EmptyQueue /> : files.map((f) => <QueueRow key={f.id} file={f} onRemove={onRemove} />)}
        </tbody>
      </table>
    </div>
  );
}
