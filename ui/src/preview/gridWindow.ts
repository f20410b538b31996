// Which columns and rows of the grid are drawn. A sheet may be 16,384 columns wide, and a page
// holds 500 rows: drawing every cell would put hundreds of thousands of elements in the page.
// The grid draws the cells in view and about one view's worth around them; the cells left out
// are stood in for by empty space of their size, so the scroll bars and positions are as if
// every cell were there. Small sheets are drawn whole.

/** Columns up to this many are all drawn. */
export const ALL_COLUMNS_UP_TO = 50;
/** Grid rows (header, page rows and tail rows) up to this many are all drawn. */
export const ALL_ROWS_UP_TO = 60;
/** Width of the row-number column and the narrowest data column, in CSS pixels before zoom. */
export const ROW_NUMBER_WIDTH = 48;
export const MIN_COLUMN_WIDTH = 96;
/** Height assumed for a row not drawn yet (one line of 11 px text), in CSS pixels before zoom. */
export const ESTIMATED_ROW_HEIGHT = 21;

/** The scroll container's view: scroll offsets and inner size, in screen pixels. */
export interface GridViewport {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A run of drawn items, inclusive; `to` < `from` when nothing is drawn. */
export interface DrawnSpan {
  from: number;
  to: number;
}

/** One column's width: columns share the view's width, but are never narrower than the minimum. */
export function columnWidth(columns: number, viewWidth: number, zoom: number): number {
  if (columns <= 0) return MIN_COLUMN_WIDTH;
  // One pixel spare, so that shared widths never add up to a horizontal scroll bar.
  const shared = (viewWidth / zoom - ROW_NUMBER_WIDTH - 1) / columns;
  return Math.max(MIN_COLUMN_WIDTH, shared);
}

/** The columns drawn for the view: those in view and one view's width either side. */
export function drawnColumns(columns: number, width: number, view: GridViewport, zoom: number): DrawnSpan {
  if (columns <= ALL_COLUMNS_UP_TO) return { from: 0, to: columns - 1 };
  const viewWidth = view.width / zoom;
  const left = view.left / zoom - ROW_NUMBER_WIDTH;
  const from = Math.floor((left - viewWidth) / width);
  const to = Math.ceil((left + 2 * viewWidth) / width);
  return { from: Math.max(0, Math.min(from, columns - 1)), to: Math.max(0, Math.min(to, columns - 1)) };
}

/** The top of every row and the grid's bottom: tops[i] for row i, tops[rows] the whole height. */
export function rowTops(heights: readonly number[], offset: number): number[] {
  const tops = new Array<number>(heights.length + 1);
  let y = offset;
  for (let i = 0; i < heights.length; i++) {
    tops[i] = y;
    y += heights[i];
  }
  tops[heights.length] = y;
  return tops;
}

/** The rows drawn for the view: those in view and one view's height above and below. */
export function drawnRows(tops: readonly number[], view: GridViewport, zoom: number): DrawnSpan {
  const rows = tops.length - 1;
  if (rows <= ALL_ROWS_UP_TO) return { from: 0, to: rows - 1 };
  const viewHeight = view.height / zoom;
  const top = view.top / zoom - viewHeight;
  const bottom = view.top / zoom + 2 * viewHeight;
  // The first row whose bottom is below the top, the last whose top is above the bottom.
  let from = 0;
  while (from < rows - 1 && tops[from + 1] <= top) from++;
  let to = from;
  while (to < rows - 1 && tops[to + 1] < bottom) to++;
  return { from, to };
}
