import { describe, expect, it } from 'vitest';
import { needsBackEndPdf } from './backEndPdf';

describe('texts whose PDF the back end writes', () => {
  it.each([
    ['Zürich Αθήνα Борис', false],
    ['東京 서울', false],
    ['𠮷野家', true],
    ['👨‍👩‍👧 🇯🇵 1️⃣ 👍🏽', false],
    ['ሰላም ᏣᎳᎩ ქართული', false],
    ['x\u200ey', false],
    ['Total 42 עברית', true],
    ['مرحبا 123', true],
    ['abc\u202edef\u202c', true],
    ['ab\u2067cd\u2069', false],
    ['हिन्दी', true],
    ['বাংলা', true],
    ['ภาษาไทย', true],
    ['தமிழ்', true],
    ['ខ្មែរ', true],
  ])('%j: %s', (text, expected) => expect(needsBackEndPdf(text)).toBe(expected));
});
