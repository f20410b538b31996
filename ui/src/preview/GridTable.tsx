// The grid: the letter row, the header row with its sort buttons, the current page's visible
// rows and twenty empty tail rows. A press on a sort button also reaches its header cell,
// which makes that cell the current one. Scrolls both ways; the letter row and row numbers stay in view.
import { ArrowDown, ArrowUp } from 'lucide-react';
import { useCallback } from 'react';
import type { CellValue, StyleRow } from '../types';
import { columnName } from './columnNames';
import { GridRow } from './GridRow';
import { rowMarks, type CellPosition, type SelectionRange } from './selection';
import type { FormulaRefRange } from './formulas/formulaText';
import type { SortState } from './sort';
import { previewTexts as T } from './texts';

export const TAIL_ROWS = 20;
const ROW_NUMBER_WIDTH = 48;
const MIN_COLUMN_WIDTH = 96;

export interface GridTableProps {
  columns: CellValue[];
  tableData: CellValue[][];
  cellStyles: StyleRow[];
  /** Data-row indices shown on this page. */
  pageRows: number[];
  zoom: number;
  current: CellPosition;
  selection: SelectionRange | null;
  sort: SortState | null;
  onCellDown(row: number, col: number, e: React.MouseEvent): void;
  onCellEnter(row: number, col: number): void;
  onSort(col: number): void;
  editMode: boolean;
  display(row: number, col: number, value: CellValue | undefined): CellValue | undefined;
  highlights: readonly FormulaRefRange[];
  /** Row -1 commits a header name, row i a data cell. */
  onCommit(row: number, col: number, text: string): void;
  onCellFocus(row: number, col: number): void;
  /** Rows: -1 header, i data row i, N + k tail row k. */
  onContextMenu(row: number, col: number, e: React.MouseEvent): void;
}

export function GridTable(props: GridTableProps) {
  const { columns, tableData, cellStyles, pageRows, zoom, current, selection, sort, onSort } = props;
  const rowProps = {
    editMode: props.editMode,
    display: props.display,
    highlights: props.highlights,
    onCommit: props.onCommit,
    onCellFocus: props.onCellFocus,
    onContextMenu: props.onContextMenu,
    onCellDown: props.onCellDown,
    onCellEnter: props.onCellEnter,
  };
  const rowCount = tableData.length;

  const renderSortButton = useCallback(
    (col: number) => {
      const active = sort?.key === col;
      const Icon = active && sort?.direction === 'desc' ? ArrowDown : ArrowUp;
      return (
        <button
          type="button"
          title={T.sort}
          data-sort-col={col}
          className={`absolute right-0.5 top-1/2 -translate-y-1/2 rounded bg-white/80 p-0.5 text-gray-600 hover:text-blue-600 dark:bg-gray-700/80 dark:text-gray-300 ${active ? 'inline-flex' : 'hidden group-hover:inline-flex'}`}
          onClick={() => onSort(col)}
        >
          <Icon size={10} />
        </button>
      );
    },
    [sort, onSort],
  );

  return (
    <div className="min-h-0 flex-1 overflow-auto" data-testid="grid-scroll">
      <table
        className="w-full table-fixed border-collapse text-[11px] text-gray-800 dark:text-gray-100"
        style={{ zoom, minWidth: ROW_NUMBER_WIDTH + columns.length * MIN_COLUMN_WIDTH }}
        data-testid="grid"
      >
        <colgroup>
          <col style={{ width: ROW_NUMBER_WIDTH }} />
          {columns.map((_, col) => (
            <col key={col} />
          ))}
        </colgroup>
        <thead className="sticky top-0 z-20">
          <tr>
            <th className="sticky left-0 z-30 border border-gray-200 bg-gray-100 dark:border-gray-700 dark:bg-gray-800" />
            {columns.map((_, col) => (
              <th key={col} className="border border-gray-200 bg-gray-100 py-0.5 text-center text-[9px] font-medium text-gray-500 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-400">
                {columnName(col)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          <GridRow
            header
            row={-1}
            cells={columns}
            styles={cellStyles[0]}
            marks={rowMarks(-1, current, selection)}
            renderHeaderExtra={renderSortButton}
            {...rowProps}
          />
          {pageRows.map((i) => (
            <GridRow
              key={i}
              row={i}
              cells={tableData[i] ?? []}
              styles={cellStyles[i + 1]}
              marks={rowMarks(i, current, selection)}
              {...rowProps}
            />
          ))}
          {Array.from({ length: TAIL_ROWS }, (_, k) => (
            <tr key={`tail-${k}`} data-tail={k}>
              <td className="sticky left-0 z-10 border border-gray-200 bg-gray-100 px-1 text-center text-[9px] text-gray-500 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-400">
                {rowCount + 2 + k}
              </td>
              {columns.map((_, col) => (
                <td key={col} data-tail-col={col} className="h-5 border border-gray-200 dark:border-gray-700" onContextMenu={(e) => props.onContextMenu(rowCount + k, col, e)} />
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
