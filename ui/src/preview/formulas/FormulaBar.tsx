// The formula bar: the current cell's address, "fx", the cell's text (writable in edit mode)
// and, while a function name is being typed, the list of matching function names.
// The text sits in a one-line textarea rather than an input, which would drop the line breaks
// of a multi-line cell (and so every edit there would store the cell without them). Its value is
// set directly, never as its content, so the bar holds no text node of the cell's text.
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react';
import { previewTexts as T } from '../texts';
import { moveSuggestion } from './formulaText';

export interface FormulaBarProps {
  address: string;
  text: string;
  editMode: boolean;
  suggestions: string[];
  highlighted: number;
  onText(text: string): void;
  onFocus(): void;
  onBlur(): void;
  onHighlight(index: number): void;
  onApply(name: string): void;
  onCloseSuggestions(): void;
}

export function FormulaBar(props: FormulaBarProps) {
  const { suggestions, highlighted } = props;
  const field = useRef<HTMLTextAreaElement>(null);
  // After every drawing: the field shows the text given (a change typed is already there).
  useLayoutEffect(() => {
    const el = field.current;
    if (el && el.value !== props.text) el.value = props.text;
  });
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (suggestions.length > 0) props.onApply(suggestions[highlighted] ?? suggestions[0]);
      else e.currentTarget.blur();
    } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && suggestions.length > 0) {
      e.preventDefault();
      props.onHighlight(moveSuggestion(highlighted, e.key === 'ArrowDown' ? 1 : -1, suggestions.length));
    } else if (e.key === 'Escape') {
      props.onCloseSuggestions();
    }
  };
  return (
    <div className="flex items-center gap-2 border-y border-gray-200 px-4 py-1 text-xs dark:border-gray-700">
      <span data-testid="cell-address" className="w-14 font-mono font-semibold uppercase text-gray-700 dark:text-gray-200">
        {props.address}
      </span>
      <span className="h-4 w-px bg-gray-300 dark:bg-gray-600" />
      <span className="font-serif font-bold italic text-gray-500">fx</span>
      <div className="relative flex-1">
        <textarea
          data-testid="formula-input"
          rows={1}
          wrap="off"
          spellCheck={false}
          readOnly={!props.editMode}
          placeholder={props.editMode ? T.formulaPlaceholderEdit : T.formulaPlaceholderView}
          className={`block h-[1.5em] w-full resize-none overflow-hidden bg-transparent font-mono leading-[1.5em] outline-none ${props.editMode ? '' : 'cursor-not-allowed text-gray-400'}`}
          ref={field}
          onChange={(e) => props.editMode && props.onText(e.target.value)}
          onFocus={props.onFocus}
          onBlur={props.onBlur}
          onKeyDown={onKeyDown}
        />
        {suggestions.length > 0 && (
          <ul role="listbox" data-testid="suggestions" className="absolute left-0 top-full z-50 mt-1 w-48 overflow-hidden rounded-md border border-gray-200 bg-white shadow-lg dark:border-gray-600 dark:bg-gray-800">
            {suggestions.map((name, i) => (
              <li
                key={name}
                role="option"
                aria-selected={i === highlighted}
                className={`flex cursor-pointer items-center justify-between px-2 py-1 ${i === highlighted ? 'bg-blue-600 text-white' : 'hover:bg-gray-100 dark:hover:bg-gray-700'}`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => props.onApply(name)}
              >
                <span className="font-bold">{name}</span>
                <span className={`text-[9px] ${i === highlighted ? 'text-blue-100' : 'text-gray-400'}`}>{T.functionLabel}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
