// Types of pdf-pages.mjs for the page's TypeScript tests.
export function pageCount(path: string): number;
export function documentWords(path: string): Set<string>;
export function inkedWords(path: string, page: number, dpi?: number): { text: string; ink: number }[];
