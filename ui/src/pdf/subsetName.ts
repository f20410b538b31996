// jsPDF embeds only the glyphs a document uses, so each embedded font is a subset, and a
// subset's name carries a tag of six capital letters and "+" before the typeface's name.

/** The name under which the `index`-th font of a document is embedded: "AAAAAA+Name", "AAAAAB+Name", ... */
export function subsetName(index: number, name: string): string {
  let tag = '';
  for (let rest = index, k = 0; k < 6; k++, rest = Math.floor(rest / 26)) tag = String.fromCharCode(65 + (rest % 26)) + tag;
  return `${tag}+${name}`;
}
