// Text form of a cell value, shared by the grid, the filter, the sort and the export run.
// Numbers use the platform's shortest round-trip form (exponent form for very large or small
// magnitudes), booleans become "true"/"false", null and missing values become the empty text.

export function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return String(value);
}
