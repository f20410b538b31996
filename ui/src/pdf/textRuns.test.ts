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

const cut = (text: string) => textRuns(text, own, [emoji, symbols]).map((run) => [run.face?.name ?? 'own', run.units]);

describe('text runs', () => {
  it.each([
    ['plain text stays whole in the current face', 'abc x', [['own', 'abc x']]],
    ['an accent stays with its letter', 'ce\u0301 a', [['own', 'ce\u0301 a']]],
    ['an emoji with its modifier is one run of the face that has both', 'a👍🏽b', [['own', 'a'], ['emoji', '<1f44d><1f3fd>'], ['own', 'b']]],
    ['a keycap is drawn whole by the face that has its three characters', '1\ufe0f\u20e3', [['emoji', '1\ufe0f\u20e3']]],
    ['a joined sequence stays in one face', '👨\u200d👩 ★', [['emoji', '<1f468>\u200d<1f469>'], ['own', ' '], ['symbols', '★']]],
    ['a character no face has becomes the mark, the rest kept', 'ab\u{10fffd}c \ue000', [['own', 'ab\ufffdc \ufffd']]],
    ['an invisible character no face has is left out', 'x\u{e0067}\u{e007f}', [['own', 'x']]],
    ['a cluster no face has whole is drawn character by character', '★\u{1f3fd}\u0301', [['symbols', '★'], ['emoji', '<1f3fd>'], ['own', '\u0301']]],
  ])('%s', (_, text, runs) => expect(cut(text)).toEqual(runs));
});
