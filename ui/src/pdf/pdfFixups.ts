// Corrections to the bytes jsPDF writes. jsPDF tags embedded TrueType fonts with the CID
// ordering "Identity-H" (an encoding name, not an ordering), which PDF readers report as an
// unknown character collection. The tag is rewritten to "Identity" padded with spaces to the
// same length, so that every byte offset of the cross-reference table stays valid.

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
