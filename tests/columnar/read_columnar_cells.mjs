// Reads single cells of a large Parquet file (hyparquet) or Arrow IPC file
// (apache-arrow) without reading every row, and prints one JSON line:
// {"rows":<count>,"columns":<count>,"cells":[<value of each asked cell>]},
// 64-bit integers as "<digits>n".
// Usage: node read_columnar_cells.mjs parquet|arrow <file> <column>:<row> ...
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, 'readers', 'package.json'));
const [kind, file, ...asked] = process.argv.slice(2);
const bytes = readFileSync(file);
const cells = asked.map((address) => {
  const [column, row] = address.split(':');
  return { column, row: Number(row) };
});

let result;
if (kind === 'parquet') {
  const { parquetMetadata, parquetReadObjects } = await import(require.resolve('hyparquet'));
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const metadata = parquetMetadata(buffer);
  const values = [];
  for (const { column, row } of cells) {
    const objects = await parquetReadObjects({ file: buffer, metadata, columns: [column], rowStart: row, rowEnd: row + 1 });
    values.push(objects[0]?.[column] ?? null);
  }
  result = { rows: Number(metadata.num_rows), columns: metadata.schema.length - 1, cells: values };
} else {
  const { tableFromIPC } = await import(require.resolve('apache-arrow'));
  const table = tableFromIPC(bytes);
  result = {
    rows: table.numRows,
    columns: table.schema.fields.length,
    cells: cells.map(({ column, row }) => table.getChild(column).get(row) ?? null),
  };
}
process.stdout.write(JSON.stringify(result, (key, value) => (typeof value === 'bigint' ? `${value}n` : value)));
