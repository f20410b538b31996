// Embeds Roboto (regular, bold, italic, bold italic) into a jsPDF document so that text outside
// Latin-1 (Cyrillic, Greek, ...) is written correctly. The TTF files are taken from the system's
// Roboto package when the page is built and shipped as assets of the page.
import type { jsPDF } from 'jspdf';
import { subsetName } from './subsetName';
import { internalOf } from './documentFonts';
import { embedAsSmallSubset } from './embeddedSubset';
import regularUrl from '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf?url';
import boldUrl from '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf?url';
import italicUrl from '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf?url';
import boldItalicUrl from '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-BoldItalic.ttf?url';

/** The family name of the four faces in the document (each embedded as a subset of its face). */
export const PDF_FONT = subsetName(0, 'Roboto');

const FACES = [
  { file: 'Roboto-Regular.ttf', url: regularUrl, style: 'normal' },
  { file: 'Roboto-Bold.ttf', url: boldUrl, style: 'bold' },
  { file: 'Roboto-Italic.ttf', url: italicUrl, style: 'italic' },
  { file: 'Roboto-BoldItalic.ttf', url: boldItalicUrl, style: 'bolditalic' },
] as const;

let loaded: Promise<string[]> | null = null;

/** The bytes as the binary string that jsPDF takes for a font file. */
export function binaryString(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 0x8000) out += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return out;
}

async function fetchFace(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to load PDF font ${url}: ${response.status}`);
  return binaryString(new Uint8Array(await response.arrayBuffer()));
}

/** Loads the four faces once per page life and registers them in the document. */
export async function addRobotoFont(doc: jsPDF): Promise<void> {
  if (!loaded) {
    loaded = Promise.all(FACES.map((face) => fetchFace(face.url)));
    loaded.catch(() => {
      loaded = null;
    });
  }
  const data = await loaded;
  FACES.forEach((face, i) => {
    doc.addFileToVFS(face.file, data[i]);
    doc.addFont(face.file, PDF_FONT, face.style);
    embedAsSmallSubset(internalOf(doc).getFont(PDF_FONT, face.style));
  });
}
