// The text of one grid cell. In edit mode it is edited in place: on focus it shows the
// stored text (a formula's text instead of its result), Enter ends the edit, and on blur the
// typed plain text is handed on, its line breaks kept whatever shape the engine gave them.
// The DOM text is set through textContent, so it is never read as markup; while the cell is
// edited its white space does not collapse, so the engine has no reason to store a typed or
// pasted space as a no-break space, and a no-break space the user put there stays one.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { editedText } from './editedText';

export interface CellTextProps {
  /** What the cell shows while not being edited (a formula's result). */
  shown: string;
  /** The stored text, shown while the cell is edited. */
  stored: string;
  editable: boolean;
  onFocus?(): void;
  onCommit(text: string): void;
}

export function CellText({ shown, stored, editable, onFocus, onCommit }: CellTextProps) {
  const el = useRef<HTMLSpanElement>(null);
  const [editing, setEditing] = useState(false);

  // While editing, the typed text must not be overwritten by later stored values, so the
  // stored text is written once when the edit starts; the caret goes to its end.
  const text = editing ? stored : shown;
  const written = editing ? null : shown;
  useLayoutEffect(() => {
    const node = el.current;
    if (!node) return;
    node.textContent = text;
    if (editing && document.activeElement === node) {
      const range = document.createRange();
      range.selectNodeContents(node);
      range.collapse(false);
      const sel = window.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(range);
    }
  }, [editing, written, editable]);

  if (!editable) return <span className="block truncate">{shown}</span>;

  const onKeyDown = (e: KeyboardEvent<HTMLSpanElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      e.currentTarget.blur();
    }
  };
  return (
    <span
      ref={el}
      // While editing, spaces are kept as typed: where white space collapses, an engine may
      // store a typed space as a no-break space (U+00A0) to keep it visible.
      className={`block min-h-[1em] overflow-hidden text-ellipsis outline-none ${editing ? 'whitespace-pre' : 'whitespace-nowrap'}`}
      contentEditable="plaintext-only"
      suppressContentEditableWarning
      spellCheck={false}
      data-editable
      onFocus={() => {
        setEditing(true);
        onFocus?.();
      }}
      onBlur={(e) => {
        const text = editedText(e.currentTarget);
        setEditing(false);
        onCommit(text);
      }}
      onKeyDown={onKeyDown}
    />
  );
}
