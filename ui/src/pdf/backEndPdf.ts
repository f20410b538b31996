// Which texts the page's PDF writer leaves to the back end's. jsPDF draws one glyph per
// character in the order typed, which is right for most scripts but not for two kinds of text:
// - text with a right-to-left run (Hebrew, Arabic, or explicit direction marks), which the
//   Unicode bidirectional algorithm reorders for display;
// - scripts whose letters join, combine into clusters or move around their neighbours (Arabic,
//   the Indic and Southeast Asian scripts, Mongolian, ...), which need a shaper.
// A document holding such text is written by the back end's PDF writer, which shapes and
// reorders it. So is one holding ideographs beyond the 16-bit range: their typeface (30 MB)
// is carried by the back end only, not a second time among the page's assets. A document with
// letters or emoji that none of the page's faces has is handed over too, once the page has read
// its faces' character maps (see fallbackFont.ts).
import bidiFactory from 'bidi-js';
import type { MultiSheetData } from '../exportRun/exportRecords';

const bidi = bidiFactory();

/** Characters that may open a right-to-left run: right-to-left blocks and explicit direction controls. */
const MAYBE_RIGHT_TO_LEFT = /[\u0590-\u08ff\u200f\u202a-\u202e\u2066-\u2069\ufb1d-\ufdff\ufe70-\ufefe\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;

/** Scripts that a PDF shows as written only after shaping. */
const SHAPED_SCRIPTS = [
  'Arabic', 'Syriac', 'Thaana', 'Nko', 'Mongolian', 'Devanagari', 'Bengali', 'Gurmukhi', 'Gujarati', 'Oriya',
  'Tamil', 'Telugu', 'Kannada', 'Malayalam', 'Sinhala', 'Thai', 'Lao', 'Tibetan', 'Myanmar', 'Khmer',
  'Balinese', 'Javanese', 'Sundanese', 'Batak', 'Buginese', 'Tai_Tham', 'Tai_Viet', 'New_Tai_Lue', 'Cham',
  'Kayah_Li', 'Lepcha', 'Limbu', 'Meetei_Mayek', 'Saurashtra', 'Syloti_Nagri', 'Chakma', 'Brahmi', 'Kaithi',
  'Sharada', 'Takri', 'Khojki', 'Khudawadi', 'Grantha', 'Tirhuta', 'Siddham', 'Modi', 'Mahajani', 'Newa',
  'Bhaiksuki', 'Marchen', 'Rejang', 'Tagalog', 'Hanunoo', 'Buhid', 'Tagbanwa', 'Phags_Pa', 'Ahom',
];
const SHAPED = new RegExp(`[${SHAPED_SCRIPTS.map((s) => `\\p{Script=${s}}`).join('')}]`, 'u');

const WIDE_IDEOGRAPHS = /[\u{20000}-\u{3ffff}]/u;

function hasRightToLeftRun(text: string): boolean {
  if (!MAYBE_RIGHT_TO_LEFT.test(text)) return false;
  return bidi.getEmbeddingLevels(text, 'ltr').levels.some((level) => level % 2 === 1);
}

/** Whether `text` holds a right-to-left run, a script that needs shaping or an ideograph beyond 16 bits. */
export function needsBackEndPdf(text: string): boolean {
  // None of these characters is below U+0590.
  if (!/[^\u0000-\u058f]/.test(text)) return false;
  return SHAPED.test(text) || WIDE_IDEOGRAPHS.test(text) || hasRightToLeftRun(text);
}

/** Whether any sheet name or cell of the records is such a text. */
export function recordsNeedBackEndPdf(records: readonly MultiSheetData[]): boolean {
  return records.some((record) => needsBackEndPdf(record.name) || record.rows.some((row) => row.some(needsBackEndPdf)));
}
