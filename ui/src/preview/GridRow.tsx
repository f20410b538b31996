// One row of the grid (header or data): the row number, then one cell per entry with its
// inline CellStyle, the selection marks and the formula reference highlights. Cell text is
// rendered as text, never as markup; in edit mode it is edited in place. On a wide sheet only
// the drawn columns get cells, every one of them (a short row gets empty ones), and empty
// cells stand in for the columns left out on either side.
import { memo, type CSSProperties, type ReactNode } from 'react';
import type { CellValue, StyleRow } from '../types';
import { cellStyleCss } from './cellStyleCss';
import { cellText } from './cellText';
import { CellText } from './editing/CellText';
import { isHighlighted, type FormulaRefRange } from './formulas/formulaText';
import type { DrawnSpan } from './gridWindow';
import type { RowMarks } from './selection';

const MARK: CSSProperties = { boxShadow: 'inset 0 0 0 1px rgba(59,130,246,0.6)', backgroundImage: 'linear-gradient(rgba(59,130,246,0.12), rgba(59,130,246,0.12))' };
// The current cell's background follows the theme (white, or the dark page colour) through
// important classes, which win over the cell's own inline fill.
const CURRENT: CSSProperties = { boxShadow: 'inset 0 0 0 2px rgb(37,99,235)', backgroundImage: 'none' };
const REFERENCED: CSSProperties = { boxShadow: 'inset 0 0 0 2px rgba(147,51,234,0.8)', backgroundImage: 'linear-gradient(rgba(168,85,247,0.15), rgba(168,85,247,0.15))' };
const CURRENT_CLASS = ' bg-white! dark:bg-gray-900! dark:text-gray-100!';

export interface GridRowProps {
  /** -1 for the header row, else the data row's index. */
  row: number;
  cells: readonly CellValue[];
  styles: StyleRow | undefined;
  marks: RowMarks | null;
  header?: boolean;
  /** Extra content of each header cell (the sort button). */
  renderHeaderExtra?: (col: number) => ReactNode;
  onCellDown(row: number, col: number, e: React.MouseEvent): void;
  onCellEnter(row: number, col: number): void;
  editMode: boolean;
  /** What a data cell shows for its stored value (a formula's result). */
  display(row: number, col: number, value: CellValue | undefined): CellValue | undefined;
  highlights: readonly FormulaRefRange[];
  onCommit(row: number, col: number, text: string): void;
  /** A data cell started an in-place edit. */
  onCellFocus(row: number, col: number): void;
  onContextMenu(row: number, col: number, e: React.MouseEvent): void;
  /** The drawn columns of a wide sheet, and the number of its columns; null draws every entry. */
  drawn: DrawnSpan | null;
  columnCount: number;
}

/** Stands in for columns that are not drawn (its width comes from the table's columns). */
export const SpacerCell = () => <td aria-hidden data-spacer className="p-0" />;

/** The column indices a row draws: its entries, or every drawn column of a wide sheet. */
function drawnIndices(entries: number, drawn: DrawnSpan | null): number[] {
  if (!drawn) return Array.from({ length: entries }, (_, col) => col);
  const out: number[] = [];
  for (let col = drawn.from; col <= drawn.to; col++) out.push(col);
  return out;
}

function GridRowImpl(props: GridRowProps) {
  const { row, cells, styles, marks, header, renderHeaderExtra, onCellDown, onCellEnter, editMode, display, highlights, drawn, columnCount } = props;
  const Cell = header ? 'th' : 'td';
  return (
    <tr data-item={header ? 'h' : `d${row}`} className={header ? 'bg-gray-50 dark:bg-gray-800' : 'hover:bg-blue-50/40 dark:hover:bg-gray-800/60'}>
      <td className="sticky left-0 z-10 w-12 border border-gray-200 bg-gray-100 px-1 text-center text-[9px] text-gray-500 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-400">
        {row + 2}
      </td>
      {drawn && drawn.from > 0 && <SpacerCell />}
      {drawnIndices(cells.length, drawn).map((col) => {
        const value = cells[col];
        let style = cellStyleCss(styles?.[col]);
        if (marks && col >= marks.from && col <= marks.to) style = { ...style, ...MARK };
        if (!header && isHighlighted(highlights, row, col)) style = { ...style, ...REFERENCED };
        const isCurrent = !!marks && col === marks.current;
        if (isCurrent) style = { ...style, ...CURRENT };
        return (
          <Cell
            key={col}
            data-row={row}
            data-col={col}
            className={`group relative truncate border border-gray-200 px-1.5 py-0.5 text-left dark:border-gray-700 ${header ? 'font-bold' : 'font-normal'}${isCurrent ? CURRENT_CLASS : ''}`}
            style={style}
            onMouseDown={(e) => onCellDown(row, col, e)}
            onMouseEnter={() => onCellEnter(row, col)}
            onContextMenu={(e) => props.onContextMenu(row, col, e)}
          >
            <CellText
              shown={cellText(header ? value : display(row, col, value))}
              stored={cellText(value)}
              editable={editMode}
              onFocus={header ? undefined : () => props.onCellFocus(row, col)}
              onCommit={(text) => props.onCommit(row, col, text)}
            />
            {renderHeaderExtra?.(col)}
          </Cell>
        );
      })}
      {drawn && drawn.to < columnCount - 1 && <SpacerCell />}
    </tr>
  );
}

const sameMarks = (a: RowMarks | null, b: RowMarks | null) =>
  a === b || (!!a && !!b && a.from === b.from && a.to === b.to && a.current === b.current);
const sameSpan = (a: DrawnSpan | null, b: DrawnSpan | null) => a === b || (!!a && !!b && a.from === b.from && a.to === b.to);

// Rows re-render only when their own cells, styles or marks change (selection drags stay fast).
export const GridRow = memo(GridRowImpl, (a, b) =>
  a.row === b.row && a.cells === b.cells && a.styles === b.styles && a.header === b.header &&
  a.renderHeaderExtra === b.renderHeaderExtra && a.onCellDown === b.onCellDown && a.onCellEnter === b.onCellEnter &&
  a.editMode === b.editMode && a.display === b.display && a.highlights === b.highlights && a.onCommit === b.onCommit &&
  a.onCellFocus === b.onCellFocus && a.onContextMenu === b.onContextMenu && sameMarks(a.marks, b.marks) &&
  sameSpan(a.drawn, b.drawn) && a.columnCount === b.columnCount);
