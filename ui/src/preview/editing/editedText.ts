// The plain text of an in-place editor. Engines keep typed and pasted line breaks in
// different shapes: one as "\n" inside a text node, another as <br> elements or as one
// <div> per line (with a <br> standing in for an empty line). Each shape reads back as
// the same text, so an edit keeps its line breaks whatever the engine.

const BLOCKS = new Set(['DIV', 'P', 'LI']);

function isBlock(node: Node): boolean {
  return node.nodeType === Node.ELEMENT_NODE && BLOCKS.has(node.nodeName);
}

function append(node: Node, out: string[], root: boolean): void {
  const children = node.childNodes;
  const lineBlock = root || isBlock(node);
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.nodeType === Node.TEXT_NODE) {
      out.push((child as Text).data);
    } else if (child.nodeName === 'BR') {
      // The last <br> of a line only holds the line open (an empty line has nothing else);
      // the line's own end is the break.
      if (!(lineBlock && i === children.length - 1)) out.push('\n');
    } else if (isBlock(child)) {
      // A line block starts on a line of its own.
      const text = out.join('');
      if (text !== '' && !text.endsWith('\n')) out.push('\n');
      append(child, out, false);
      if (i < children.length - 1) out.push('\n');
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      append(child, out, false);
    }
  }
}

/** The text of the editor's content, with a line feed for every line break it shows. */
export function editedText(editor: Node): string {
  const out: string[] = [];
  append(editor, out, true);
  return out.join('');
}
