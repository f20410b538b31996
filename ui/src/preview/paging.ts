// Paging of the grid's data rows: 500 rows a page, counted over all rows of the sheet.

import { previewTexts as T } from './texts';

export const PAGE_SIZE = 500;

/** Number of pages for N data rows: at least 1. */
export function pageCount(rowCount: number): number {
  return Math.max(1, Math.ceil(rowCount / PAGE_SIZE));
}

/** The part of the visible list that page p (from 1) shows. */
export function pageSlice<T>(visible: readonly T[], page: number): T[] {
  return visible.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE);
}

export function prevPage(page: number): number {
  return Math.max(1, page - 1);
}

/** "Next" stays within ceil(N / 500); with no rows that is page 1 (button disabled then). */
export function nextPage(page: number, rowCount: number): number {
  return Math.max(1, Math.min(Math.ceil(rowCount / PAGE_SIZE), page + 1));
}

export function hasNextPage(page: number, rowCount: number): boolean {
  return page < Math.ceil(rowCount / PAGE_SIZE);
}

export function pageLabel(page: number, rowCount: number): string {
  return T.pageLabel(page, pageCount(rowCount));
}
