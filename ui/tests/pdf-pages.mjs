// Reading exported PDF files back with poppler's tools: the words of a page where pdftotext
// places them, and whether the rendered page (pdftoppm) shows ink there. A glyph with an empty
// outline, or text drawn outside its cell's clip, is still extracted by pdftotext but leaves the
// page blank, so a text check alone misses it.
import { execFileSync } from 'node:child_process';

export function pageCount(path) {
  return Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { encoding: 'utf8' }))?.[1]);
}

/** Every word of the document as pdftotext gives it. */
export function documentWords(path) {
  return new Set(execFileSync('pdftotext', [path, '-'], { encoding: 'utf8', maxBuffer: 1 << 28 }).split(/\s+/));
}

const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');

/** The words of one page with the inked pixels inside each word's box at `dpi`. */
export function inkedWords(path, page, dpi = 150) {
  const pages = ['-f', String(page), '-l', String(page)];
  const xml = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', ...pages, path, '-'], { encoding: 'utf8' });
  const words = [...xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)];
  const ppm = execFileSync('pdftoppm', ['-r', String(dpi), ...pages, '-singlefile', path], { maxBuffer: 1 << 28 });
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error(`pdftoppm rendered no page ${page} of ${path}`);
  const [width, height, start] = [Number(header[1]), Number(header[2]), header[0].length];
  const scale = dpi / 72;
  return words.map((m) => {
    const [x0, y0, x1, y1] = [m[1], m[2], m[3], m[4]].map(Number);
    let ink = 0;
    for (let y = Math.max(0, Math.floor(y0 * scale)); y < Math.min(height, y1 * scale); y++) {
      for (let x = Math.max(0, Math.floor(x0 * scale)); x < Math.min(width, x1 * scale); x++) {
        // Dark in any channel: black text, and the colours of a colour emoji.
        const at = start + 3 * (y * width + x);
        if (Math.min(ppm[at], ppm[at + 1], ppm[at + 2]) < 128) ink++;
      }
    }
    return { text: unescape(m[5]), ink };
  });
}
