// Spreadsheet column names and cell addresses as shown to the user.
// Column 0 is "A", 25 is "Z", 26 is "AA"; the header row is row 1 and data row i is row i + 2.

export function columnName(index: number): string {
  let n = Math.floor(index) + 1;
  let name = '';
  while (n > 0) {
    const rem = (n - 1) % 26;
    name = String.fromCharCode(65 + rem) + name;
    n = Math.floor((n - 1) / 26);
  }
  return name;
}

/** Address of a grid position: row -1 is the header row. */
export function cellAddress(row: number, col: number): string {
  return columnName(col) + String(row + 2);
}
