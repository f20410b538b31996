// Reads a Parquet file with hyparquet or an Arrow IPC file with apache-arrow
// and prints what the reader found as one JSON line:
// {"columns":[{"name","type","nullable"}],"rows":[[...]]}, the rows' values
// in column order, nulls as null and 64-bit integers as "<digits>n". For
// Parquet a column's type is its physical type, then its converted type and
// a null logical type, as "/" suffixes; "arrow_schema" holds the fields of the
// Arrow schema in the key-value metadata, read by apache-arrow (absent when
// the file has none).
// Usage: node read_columnar.mjs parquet|arrow <file>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, 'readers', 'package.json'));
const [kind, file] = process.argv.slice(2);
const bytes = readFileSync(file);

function printJson(result) {
  process.stdout.write(JSON.stringify(result, (key, value) => (typeof value === 'bigint' ? `${value}n` : value)));
}

if (kind === 'parquet') {
  const { parquetMetadata, parquetReadObjects } = await import(require.resolve('hyparquet'));
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const metadata = parquetMetadata(buffer);
  const fields = metadata.schema.slice(1);
  const columns = fields.map((field) => ({
    name: field.name,
    type: field.type + (field.converted_type ? `/${field.converted_type}` : '') +
      (field.logical_type?.type === 'NULL' ? '/NULL' : ''),
    nullable: field.repetition_type === 'OPTIONAL',
  }));
  const objects = await parquetReadObjects({ file: buffer });
  const rows = objects.map((object) => fields.map((field) => object[field.name] ?? null));
  if (Number(metadata.num_rows) !== rows.length) throw new Error('num_rows differs from the rows read');
  const result = { root: metadata.schema[0].name, columns, rows };
  const schemaEntry = (metadata.key_value_metadata ?? []).find((kv) => kv.key === 'ARROW:schema');
  if (schemaEntry) {
    // The entry is one IPC schema message; with the end-of-stream marker after it, it is a whole stream.
    const { tableFromIPC } = await import(require.resolve('apache-arrow'));
    const message = Buffer.from(schemaEntry.value, 'base64');
    const stream = Buffer.concat([message, Buffer.from([0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0])]);
    result.arrow_schema = tableFromIPC(stream).schema.fields.map((field) => ({
      name: field.name, type: String(field.type), nullable: field.nullable,
    }));
  }
  printJson(result);
} else {
  const { tableFromIPC } = await import(require.resolve('apache-arrow'));
  const table = tableFromIPC(bytes);
  const columns = table.schema.fields.map((field) => ({ name: field.name, type: String(field.type), nullable: field.nullable }));
  const vectors = table.schema.fields.map((_, i) => Array.from(table.getChildAt(i)));
  const rows = [];
  for (let r = 0; r < table.numRows; ++r) rows.push(vectors.map((values) => values[r] ?? null));
  printJson({ columns, rows });
}
