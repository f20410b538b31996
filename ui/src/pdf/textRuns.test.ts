import { describe, expect, it } from 'vitest';
import { textRuns, type DrawingFace } from './textRuns';

/** A face with the given characters; a character beyond 16 bits is drawn with the unit "<hex>". */
function face(name: string, characters: string): DrawingFace & { name: string } {
  const codes = new Set(Array.from(characters, (c) => c.codePointAt(0) as number));
  return {
    name,
    has: (code) => codes.has(code),
    units: (code) => (code <= 0xffff ? String.fromCharCode(code) : `<${code.toString(16)}>`),
  };
}

const own = face('own', 'abcdefx1 \u0301\ufffd\u200d');
const emoji = face('emoji', '1\ufe0f\u20e3👍🏽👨👩\u200d');
const symbols = face('symbols', '★🏽\ufe0f');

/** Each run as its face and units, and for a marked run the text it stands for. */
const cut = (text: string) =>
  textRuns(text, own, [emoji, symbols]).map((run) => [run.face?.name ?? 'own', run.units, ...(run.marked ? [run.text] : [])]);

describe('text runs', () => {
  it.each([
    ['plain text stays whole in the current face', 'abc x', [['own', 'abc x']]],
    ['an accent stays with its letter', 'ce\u0301 a', [['own', 'ce\u0301 a']]],
    ['an emoji with its modifier is one run of the face that has both', 'a👍🏽b', [['own', 'a'], ['emoji', '<1f44d><1f3fd>'], ['own', 'b']]],
    ['a keycap is drawn whole by the face that has its three characters', '1\ufe0f\u20e3', [['emoji', '1\ufe0f\u20e3']]],
    ['a joined sequence stays in one face', '👨\u200d👩 ★', [['emoji', '<1f468>\u200d<1f469>'], ['own', ' '], ['symbols', '★']]],
    ['a character no face has becomes the mark standing for it', 'ab\u{10fffd}c \ue000', [['own', 'ab'], ['own', '\ufffd', '\u{10fffd}'], ['own', 'c '], ['own', '\ufffd', '\ue000']]],
    ['marks side by side stand for their characters together', '\ufffe\uffff\ufdd0x', [['own', '\ufffd\ufffd\ufffd', '\ufffe\uffff\ufdd0'], ['own', 'x']]],
    ['an invisible character no face has is left out of the drawing, kept with its letter', 'ax\u{e0067}\u{e007f}', [['own', 'a'], ['own', 'x', 'x\u{e0067}\u{e007f}']]],
    ['a variation selector no face has is left out, kept with its character', 'a \u{e0100}', [['own', 'a'], ['own', ' ', ' \u{e0100}']]],
    ['an invisible character with nothing to stand beside is kept with the next run', '\u{e0100}ab', [['own', 'a', '\u{e0100}a'], ['own', 'b']]],
    ['a cluster no face has whole is drawn character by character', '★\u{1f3fd}\u0301', [['symbols', '★'], ['emoji', '<1f3fd>'], ['own', '\u0301']]],
    ['a cluster with a character drawn as the mark stands for all of it once', '★\u20f0\u0301', [['symbols', '★', '★\u20f0\u0301'], ['own', '\ufffd\u0301', '']]],
    ['a soft hyphen is left out, and a text with one is cut into runs', 'ab\u00adcd', [['own', 'abcd']]],
  ])('%s', (_, text, runs) => expect(cut(text)).toEqual(runs));
});
