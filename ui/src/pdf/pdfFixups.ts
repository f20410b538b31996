// Corrections to the bytes jsPDF writes.
//
// jsPDF tags embedded TrueType fonts with the CID ordering "Identity-H" (an encoding name, not
// an ordering), which PDF readers report as an unknown character collection. The tag is
// rewritten to "Identity" padded with spaces to the same length, so that every byte offset of
// the cross-reference table stays valid.
//
// jsPDF's text map of a font (the ToUnicode CMap, which tells a reader the text behind each
// glyph) holds one 16-bit code per glyph, so it cannot name a character beyond the 16-bit range.
// Such a font gets a new text map in an update appended to the file, the way PDF lets a file be
// changed without moving a byte of what it already holds.

import { binaryString } from './robotoFont';

const WRONG = '/Ordering (Identity-H)';
const RIGHT = '/Ordering (Identity)  ';

export function fixCidOrdering(bytes: Uint8Array): Uint8Array {
  const wrong = Array.from(WRONG, (c) => c.charCodeAt(0));
  const right = Array.from(RIGHT, (c) => c.charCodeAt(0));
  const first = wrong[0];
  outer: for (let i = bytes.indexOf(first); i !== -1 && i <= bytes.length - wrong.length; i = bytes.indexOf(first, i + 1)) {
    for (let k = 1; k < wrong.length; k++) if (bytes[i + k] !== wrong[k]) continue outer;
    bytes.set(right, i);
  }
  return bytes;
}

const hex4 = (n: number) => n.toString(16).padStart(4, '0');

/** A text map (ToUnicode CMap) from glyph numbers to the texts they stand for. */
export function toUnicodeCmap(texts: ReadonlyMap<number, string>): string {
  const entries = [...texts].sort(([a], [b]) => a - b);
  const lines = [
    '/CIDInit /ProcSet findresource begin', '12 dict begin', 'begincmap',
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
    '/CMapName /Adobe-Identity-UCS def', '/CMapType 2 def',
    '1 begincodespacerange', '<0000> <ffff>', 'endcodespacerange',
  ];
  for (let i = 0; i < entries.length; i += 100) {
    const part = entries.slice(i, i + 100);
    lines.push(`${part.length} beginbfchar`);
    for (const [glyph, text] of part) {
      lines.push(`<${hex4(glyph)}> <${Array.from({ length: text.length }, (_, k) => hex4(text.charCodeAt(k))).join('')}>`);
    }
    lines.push('endbfchar');
  }
  lines.push('endcmap', 'CMapName currentdict /CMap defineresource pop', 'end', 'end');
  return lines.join('\n');
}

/**
 * Gives each font dictionary (by object number) the text map given for it, in an update
 * appended to the file: new objects for the maps, the font dictionaries written again pointing
 * at them, a cross-reference section for these objects and a trailer that leads back to the
 * file's own.
 */
export function replaceTextMaps(bytes: Uint8Array, maps: ReadonlyMap<number, string>): Uint8Array {
  if (maps.size === 0) return bytes;
  const file = binaryString(bytes);
  const trailer = /trailer\s*<<([\s\S]*?)>>\s*startxref\s+(\d+)\s+%%EOF\s*$/.exec(file);
  if (!trailer) throw new Error('The PDF writer produced a file without a trailer');
  const size = Number(/\/Size (\d+)/.exec(trailer[1])?.[1]);
  const kept = trailer[1].replace(/\/Size \d+/, '').replace(/\/Prev \d+/, '').trim();

  const objects = new Map<number, string>();
  let next = size;
  for (const [font, cmap] of maps) {
    const at = file.search(new RegExp(`(^|\\n)${font} 0 obj\\s*<<`));
    const dictionary = at < 0 ? null : /<<([\s\S]*?)>>\s*endobj/.exec(file.slice(at));
    if (!dictionary || !/\/ToUnicode \d+ 0 R/.test(dictionary[1])) throw new Error(`The PDF's font ${font} has no text map`);
    const map = next++;
    objects.set(map, `<<\n/Length ${cmap.length}\n>>\nstream\n${cmap}\nendstream`);
    objects.set(font, `<<${dictionary[1].replace(/\/ToUnicode \d+ 0 R/, `/ToUnicode ${map} 0 R`)}>>`);
  }

  let update = file.endsWith('\n') ? '' : '\n';
  const offsets = new Map<number, number>();
  for (const [number, body] of objects) {
    offsets.set(number, bytes.length + update.length);
    update += `${number} 0 obj\n${body}\nendobj\n`;
  }
  const xref = bytes.length + update.length;
  update += 'xref\n0 1\n0000000000 65535 f \n';
  for (const number of [...offsets.keys()].sort((a, b) => a - b)) {
    update += `${number} 1\n${String(offsets.get(number)).padStart(10, '0')} 00000 n \n`;
  }
  update += `trailer\n<<\n/Size ${next}\n${kept}\n/Prev ${trailer[2]}\n>>\nstartxref\n${xref}\n%%EOF\n`;

  const out = new Uint8Array(bytes.length + update.length);
  out.set(bytes);
  for (let i = 0; i < update.length; i++) out[bytes.length + i] = update.charCodeAt(i);
  return out;
}
