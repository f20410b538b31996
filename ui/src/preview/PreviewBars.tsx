// The bars around the grid: top bar (file selector, filter, edit switch), pager bar and
// footer (sheet tabs, counts, zoom). The formula bar lives with the formulas.
import { ChevronDown, Minus, PenLine, Plus, Search } from 'lucide-react';
import type { SheetData } from '../types';
import type { FileOption } from './sheetView';
import { previewTexts as T } from './texts';

export function TopBar(props: {
  fileChoice: string;
  fileOptions: FileOption[];
  /** False when the chosen file could not be shown. */
  onFileChoice(path: string): boolean;
  filter: string;
  onFilter(text: string): void;
  editMode: boolean;
  onEditMode(on: boolean): void;
}) {
  // The selector always names the shown file: a file that cannot be shown is not kept as the choice.
  const chooseFile = (select: HTMLSelectElement) => {
    if (select.value === props.fileChoice) return;
    if (!props.onFileChoice(select.value)) select.value = props.fileChoice;
  };
  return (
    <div className="flex items-center gap-3 border-b border-gray-200 px-4 py-2 dark:border-gray-700">
      <img src="/sheet.svg" alt="" width={20} height={20} className="h-5 w-5" />
      <div className="relative">
        <select
          aria-label={T.fileSelector}
          data-testid="file-select"
          className="appearance-none rounded-md border border-gray-300 bg-white py-1 pl-2 pr-7 text-xs font-medium dark:border-gray-600 dark:bg-gray-800"
          value={props.fileChoice}
          onChange={(e) => chooseFile(e.currentTarget)}
          // An engine may leave out the change event of an arrow key (it compares with the
          // option it last reported, not with the one set since), so a key's choice is taken here too.
          onKeyUp={(e) => chooseFile(e.currentTarget)}
        >
          {props.fileOptions.map((o) => (
            <option key={o.value} value={o.value} disabled={o.disabled}>
              {o.label}
            </option>
          ))}
        </select>
        <ChevronDown size={14} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-gray-500" />
      </div>
      <div className="relative max-w-xs flex-1">
        <Search size={14} className="pointer-events-none absolute left-2 top-1/2 -translate-y-1/2 text-gray-400" />
        <input
          type="text"
          data-testid="filter"
          placeholder={T.filterPlaceholder}
          className="w-full rounded-md border border-gray-300 bg-white py-1 pl-7 pr-2 text-xs dark:border-gray-600 dark:bg-gray-800"
          value={props.filter}
          onChange={(e) => props.onFilter(e.target.value)}
        />
      </div>
      <button
        type="button"
        title={T.edit}
        data-testid="edit-switch"
        aria-pressed={props.editMode}
        className={`ml-auto inline-flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-white ${props.editMode ? 'bg-green-600 hover:bg-green-700' : 'bg-blue-600 hover:bg-blue-700'}`}
        onClick={() => props.onEditMode(!props.editMode)}
      >
        <PenLine size={14} />
        {props.editMode ? T.editingMode : T.enableEdit}
      </button>
    </div>
  );
}

export function PagerBar(props: {
  totalRows: number;
  /** Data rows of the whole sheet when the loader cut it (the grid holds only its first rows); null otherwise. */
  sheetRows: number | null;
  label: string;
  canPrev: boolean;
  canNext: boolean;
  onPrev(): void;
  onNext(): void;
}) {
  const button = 'rounded px-2 py-0.5 text-xs border border-gray-300 dark:border-gray-600 disabled:opacity-40';
  return (
    <div className="flex items-center justify-between px-4 py-1 text-xs text-gray-600 dark:text-gray-300">
      <span data-testid="total-rows">{props.sheetRows === null ? T.totalRows(props.totalRows) : T.totalRowsOfSheet(props.totalRows, props.sheetRows)}</span>
      <div className="flex items-center gap-2">
        <button type="button" className={button} disabled={!props.canPrev} onClick={props.onPrev}>
          {T.prev}
        </button>
        <span data-testid="page-label">{props.label}</span>
        <button type="button" className={button} disabled={!props.canNext} onClick={props.onNext}>
          {T.next}
        </button>
      </div>
    </div>
  );
}

export function PreviewFooter(props: {
  sheets: SheetData[];
  activeSheet: string;
  onSheet(name: string): void;
  rows: number;
  columns: number;
  zoomLabel: string;
  onZoomOut(): void;
  onZoomIn(): void;
}) {
  return (
    <div className="flex items-center justify-between border-t border-gray-200 px-2 py-1 text-xs dark:border-gray-700">
      <div className="flex max-w-[50%] overflow-x-auto" data-testid="sheet-tabs">
        {props.sheets.map((sheet, i) => {
          const active = sheet.name === props.activeSheet;
          return (
            <button
              key={`${i}:${sheet.name}`}
              type="button"
              className={`whitespace-nowrap px-3 py-1 ${active ? 'border-b-2 border-blue-600 bg-blue-50 font-semibold text-blue-700 dark:bg-gray-800 dark:text-blue-300' : 'text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800'}`}
              aria-selected={active}
              onClick={() => props.onSheet(sheet.name)}
            >
              {sheet.name}
            </button>
          );
        })}
      </div>
      <div className="flex items-center gap-3 text-gray-500 dark:text-gray-400">
        <span className="uppercase" data-testid="counts">
          {T.counts(props.rows, props.columns)}
        </span>
        <div className="flex items-center gap-1">
          <button type="button" title={T.zoomOut} className="rounded p-0.5 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={props.onZoomOut}>
            <Minus size={12} />
          </button>
          <span className="w-10 text-center" data-testid="zoom-label">
            {props.zoomLabel}
          </span>
          <button type="button" title={T.zoomIn} className="rounded p-0.5 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={props.onZoomIn}>
            <Plus size={12} />
          </button>
        </div>
      </div>
    </div>
  );
}
