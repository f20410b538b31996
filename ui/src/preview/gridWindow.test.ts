import { describe, expect, it } from 'vitest';
import { ALL_COLUMNS_UP_TO, ALL_ROWS_UP_TO, MIN_COLUMN_WIDTH, columnWidth, drawnColumns, drawnRows, rowTops } from './gridWindow';
import { menuPlacement } from './editing/ContextMenu';

const view = (left: number, top: number, width = 900, height = 400) => ({ left, top, width, height });

describe('drawn columns', () => {
  it('draws every column of a sheet up to the limit, and shares the view among them', () => {
    expect(drawnColumns(ALL_COLUMNS_UP_TO, MIN_COLUMN_WIDTH, view(5000, 0), 1)).toEqual({ from: 0, to: ALL_COLUMNS_UP_TO - 1 });
    expect(columnWidth(4, 900, 1)).toBeCloseTo((900 - 48 - 1) / 4);
    expect(columnWidth(4, 900, 0.5)).toBeCloseTo((1800 - 48 - 1) / 4);
    expect(columnWidth(16384, 900, 1)).toBe(MIN_COLUMN_WIDTH);
  });

  it.each([
    // [scroll left, zoom, first drawn, last drawn] for 16,384 columns of 96 px in a 900 px view:
    // the columns in view, one view's width before them and one after
    [0, 1, 0, 19],
    [96 * 1000 + 48, 1, 990, 1019],
    [96 * 16384 + 48 - 900, 1, 16365, 16383],
    // At half size twice as many columns are in view.
    [(96 * 16384 + 48) / 2 - 900, 0.5, 16346, 16383],
  ])('scrolled to %d at zoom %d: %d to %d', (left, zoom, from, to) => {
    const span = drawnColumns(16384, MIN_COLUMN_WIDTH, view(left, 0), zoom);
    expect(span).toEqual({ from, to });
  });
});

describe('drawn rows', () => {
  const heights = (n: number, h = 20) => Array.from({ length: n }, () => h);

  it('draws every row of a short grid', () => {
    expect(drawnRows(rowTops(heights(ALL_ROWS_UP_TO), 17), view(0, 4000), 1)).toEqual({ from: 0, to: ALL_ROWS_UP_TO - 1 });
  });

  it.each([
    // [scroll top, zoom, first drawn, last drawn] for 521 rows of 20 px below a 17 px letter row
    [0, 1, 0, 39],
    [4017, 1, 180, 239],
    [20 * 521 + 17 - 400, 1, 481, 520],
    [(20 * 521 + 17) * 2 - 400, 2, 501, 520],
  ])('scrolled to %d at zoom %d: %d to %d', (top, zoom, from, to) => {
    expect(drawnRows(rowTops(heights(521), 17), view(0, top), zoom)).toEqual({ from, to });
  });

  it('places rows of their own heights', () => {
    expect(rowTops([20, 40, 20], 17)).toEqual([17, 37, 77, 97]);
  });
});

describe('context menu placement', () => {
  it.each([
    // [pointer, menu size, window size, placed corner]
    [[100, 100], [160, 250], [900, 600], [100, 100]],
    [[850, 100], [160, 250], [900, 600], [690, 100]],
    [[100, 500], [160, 250], [900, 600], [100, 250]],
    [[890, 590], [160, 250], [900, 600], [730, 340]],
    // A window lower than the menu: the menu starts at the top.
    [[100, 150], [160, 250], [900, 200], [100, 0]],
  ])('pointer %j, menu %j, window %j -> %j', ([x, y], [w, h], [ww, wh], [left, top]) => {
    expect(menuPlacement(x, y, w, h, ww, wh)).toEqual({ left, top });
  });
});
