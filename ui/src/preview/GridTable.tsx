// The grid: the letter row, the header row with its sort buttons, the current page's visible
// rows and twenty empty tail rows. A press on a sort button also reaches its header cell,
// which makes that cell the current one. Scrolls both ways; the letter row and row numbers stay in view.
// Of a wide sheet or a long page only the cells in and around the view are drawn (gridWindow).
import { ArrowDown, ArrowUp } from 'lucide-react';
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { CellValue, StyleRow } from '../types';
import { columnName } from './columnNames';
import {
  ALL_COLUMNS_UP_TO, ALL_ROWS_UP_TO, ESTIMATED_ROW_HEIGHT, MIN_COLUMN_WIDTH, ROW_NUMBER_WIDTH, columnWidth, drawnColumns, drawnRows, rowTops,
  type DrawnSpan, type GridViewport,
} from './gridWindow';
import { GridRow, SpacerCell } from './GridRow';
import { rowMarks, type CellPosition, type SelectionRange } from './selection';
import type { FormulaRefRange } from './formulas/formulaText';
import type { SortState } from './sort';
import { previewTexts as T } from './texts';

export const TAIL_ROWS = 20;

/** The grid's rows in drawing order: the header row, the page's rows, the tail rows. */
type GridItem = { kind: 'header' } | { kind: 'data'; row: number } | { kind: 'tail'; k: number };
const itemKey = (item: GridItem) => (item.kind === 'header' ? 'h' : item.kind === 'data' ? `d${item.row}` : `t${item.k}`);

const viewOf = (el: HTMLElement | null): GridViewport =>
  el
    ? { left: el.scrollLeft, top: el.scrollTop, width: el.clientWidth, height: el.clientHeight }
    : { left: 0, top: 0, width: typeof window === 'undefined' ? 900 : window.innerWidth, height: typeof window === 'undefined' ? 600 : window.innerHeight };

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
  const columnCount = columns.length;

  const scroller = useRef<HTMLDivElement>(null);
  const table = useRef<HTMLTableElement>(null);
  const [view, setView] = useState<GridViewport>(() => viewOf(null));
  // Measured heights of drawn rows (CSS pixels before zoom), by row key; rows not drawn yet
  // count as the typical measured height.
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState({ typical: ESTIMATED_ROW_HEIGHT, head: ESTIMATED_ROW_HEIGHT, version: 0 });

  const width = columnWidth(columnCount, view.width, zoom);
  const wide = columnCount > ALL_COLUMNS_UP_TO;
  const colSpan = drawnColumns(columnCount, width, view, zoom);
  const drawn: DrawnSpan | null = wide ? colSpan : null;
  const drawnCount = colSpan.to - colSpan.from + 1;

  const items = useMemo<GridItem[]>(() => {
    const list: GridItem[] = [{ kind: 'header' }];
    for (const row of pageRows) list.push({ kind: 'data', row });
    for (let k = 0; k < TAIL_ROWS; k++) list.push({ kind: 'tail', k });
    return list;
  }, [pageRows]);
  const tops = useMemo(
    () => rowTops(items.map((item) => heights.current.get(itemKey(item)) ?? measured.typical), measured.head),
    // measured.version changes whenever a drawn row's height was taken.
    [items, measured],
  );
  const rows = drawnRows(tops, view, zoom);

  // A drawn span that is still the same object, so that rows whose span did not change are not drawn again.
  const spanRef = useRef<DrawnSpan | null>(null);
  if (!drawn) spanRef.current = null;
  else if (!spanRef.current || spanRef.current.from !== drawn.from || spanRef.current.to !== drawn.to) spanRef.current = drawn;
  const rowSpan = spanRef.current;

  // Whether the drawn cells for a view still hold a cell (row -1 the header row).
  const holds = useRef<(view: GridViewport, row: number, col: number) => boolean>(() => true);
  holds.current = (v, row, col) => {
    const cols = drawnColumns(columnCount, columnWidth(columnCount, v.width, zoom), v, zoom);
    const span = drawnRows(tops, v, zoom);
    const index = row < 0 ? 0 : items.findIndex((item) => item.kind === 'data' && item.row === row);
    return col >= cols.from && col <= cols.to && index >= span.from && index <= span.to;
  };

  // The view is taken on scrolling and resizing, once per frame. An editor whose cell the new
  // view leaves out commits its edit first (as when the user clicks elsewhere), so that no
  // typed text goes with its cell.
  const frame = useRef(0);
  const takeView = useCallback(() => {
    frame.current = 0;
    const el = scroller.current;
    if (!el) return;
    const next = viewOf(el);
    const active = document.activeElement;
    if (active instanceof HTMLElement && active.hasAttribute('data-editable') && el.contains(active)) {
      const cell = active.closest<HTMLElement>('[data-row]');
      if (cell && !holds.current(next, Number(cell.dataset.row), Number(cell.dataset.col))) active.blur();
    }
    setView((v) => (v.left === next.left && v.top === next.top && v.width === next.width && v.height === next.height ? v : next));
  }, []);
  const onScroll = useCallback(() => {
    if (!frame.current) frame.current = requestAnimationFrame(takeView);
  }, [takeView]);
  useLayoutEffect(() => {
    takeView();
    const el = scroller.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => takeView());
    observer.observe(el);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame.current);
    };
  }, [takeView]);

  // Heights of the rows just drawn, on a page long enough to be drawn in part. Engines differ
  // in whether rectangles inside a zoomed table are zoomed; the row-number column, of known
  // width, tells which.
  useLayoutEffect(() => {
    const t = table.current;
    if (!t || items.length <= ALL_ROWS_UP_TO) return;
    const corner = t.tHead?.rows[0]?.cells[0]?.getBoundingClientRect().width ?? ROW_NUMBER_WIDTH;
    const scale = Math.abs(corner / ROW_NUMBER_WIDTH - zoom) < Math.abs(corner / ROW_NUMBER_WIDTH - 1) ? zoom : 1;
    let changed = false;
    let sum = 0;
    let count = 0;
    for (const tr of t.querySelectorAll<HTMLElement>('tbody > tr[data-item]')) {
      const h = tr.getBoundingClientRect().height / scale;
      const key = tr.dataset.item!;
      if (Math.abs((heights.current.get(key) ?? -1) - h) > 0.5) {
        heights.current.set(key, h);
        changed = true;
      }
      if (key.startsWith('t')) {
        sum += h;
        count++;
      }
    }
    const head = (t.tHead?.getBoundingClientRect().height ?? 0) / scale || measured.head;
    const typical = count > 0 ? sum / count : measured.typical;
    if (changed || Math.abs(head - measured.head) > 0.5 || Math.abs(typical - measured.typical) > 0.5) {
      setMeasured((m) => ({ typical, head, version: m.version + 1 }));
    }
  });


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

  const drawnCols: number[] = [];
  for (let col = colSpan.from; col <= colSpan.to; col++) drawnCols.push(col);
  const leftOut = wide ? colSpan.from * width : 0;
  const rightOut = wide ? (columnCount - 1 - colSpan.to) * width : 0;
  // Rows left out above and below stand as one empty row of their height each.
  const rowsOut = (height: number, key: string) =>
    height > 0.5 ? (
      <tr key={key} aria-hidden data-spacer style={{ height }}>
        <td colSpan={1 + drawnCount + (leftOut > 0 ? 1 : 0) + (rightOut > 0 ? 1 : 0)} className="p-0" />
      </tr>
    ) : null;

  const drawItem = (item: GridItem) => {
    if (item.kind === 'header') {
      return (
        <GridRow
          key="h"
          header
          row={-1}
          cells={columns}
          styles={cellStyles[0]}
          marks={rowMarks(-1, current, selection)}
          renderHeaderExtra={renderSortButton}
          drawn={rowSpan}
          columnCount={columnCount}
          {...rowProps}
        />
      );
    }
    if (item.kind === 'data') {
      const i = item.row;
      return (
        <GridRow
          key={i}
          row={i}
          cells={tableData[i] ?? []}
          styles={cellStyles[i + 1]}
          marks={rowMarks(i, current, selection)}
          drawn={rowSpan}
          columnCount={columnCount}
          {...rowProps}
        />
      );
    }
    const k = item.k;
    return (
      <tr key={`tail-${k}`} data-tail={k} data-item={`t${k}`}>
        <td className="sticky left-0 z-10 border border-gray-200 bg-gray-100 px-1 text-center text-[9px] text-gray-500 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-400">
          {rowCount + 2 + k}
        </td>
        {leftOut > 0 && <SpacerCell />}
        {drawnCols.map((col) => (
          <td key={col} data-tail-col={col} className="h-5 border border-gray-200 dark:border-gray-700" onContextMenu={(e) => props.onContextMenu(rowCount + k, col, e)} />
        ))}
        {rightOut > 0 && <SpacerCell />}
      </tr>
    );
  };

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-auto" data-testid="grid-scroll" onScroll={onScroll}>
      <table
        ref={table}
        className={`table-fixed border-collapse text-[11px] text-gray-800 dark:text-gray-100${wide ? '' : ' w-full'}`}
        style={wide ? { zoom, width: ROW_NUMBER_WIDTH + columnCount * width } : { zoom, minWidth: ROW_NUMBER_WIDTH + columnCount * MIN_COLUMN_WIDTH }}
        data-testid="grid"
        data-drawn-columns={`${colSpan.from}-${colSpan.to}`}
      >
        <colgroup>
          <col style={{ width: ROW_NUMBER_WIDTH }} />
          {leftOut > 0 && <col style={{ width: leftOut }} />}
          {drawnCols.map((col) => (
            <col key={col} style={wide ? { width } : undefined} />
          ))}
          {rightOut > 0 && <col style={{ width: rightOut }} />}
        </colgroup>
        <thead className="sticky top-0 z-20">
          <tr>
            <th className="sticky left-0 z-30 border border-gray-200 bg-gray-100 dark:border-gray-700 dark:bg-gray-800" />
            {leftOut > 0 && <th aria-hidden data-spacer className="p-0" />}
            {drawnCols.map((col) => (
              <th key={col} className="border border-gray-200 bg-gray-100 py-0.5 text-center text-[9px] font-medium text-gray-500 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-400">
                {columnName(col)}
              </th>
            ))}
            {rightOut > 0 && <th aria-hidden data-spacer className="p-0" />}
          </tr>
        </thead>
        <tbody>
          {rowsOut(tops[rows.from] - tops[0], 'above')}
          {items.slice(rows.from, rows.to + 1).map(drawItem)}
          {rowsOut(tops[items.length] - tops[rows.to + 1], 'below')}
        </tbody>
      </table>
    </div>
  );
}
