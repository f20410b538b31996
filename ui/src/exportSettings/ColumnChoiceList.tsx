// The listed columns with their ticks. A sheet may have 16,384 columns: of a long list only
// the lines in and around the box's view are drawn, empty space of their height standing in
// for the others, so that the screen shows at once and stays quick while an export runs.
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { cellText } from '../preview/cellText';
import type { CellValue } from '../types';

/** Lists up to this many columns are drawn whole. */
const ALL_UP_TO = 200;
/** Lines drawn above and below the view. */
const SPARE_LINES = 10;

export interface ColumnChoiceListProps {
  listed: readonly CellValue[];
  checked: ReadonlySet<CellValue>;
  onToggle(value: CellValue, checked: boolean): void;
}

function ColumnChoiceListImpl({ listed, checked, onToggle }: ColumnChoiceListProps) {
  const box = useRef<HTMLDivElement>(null);
  // Columns per line (from the style sheet's grid), the gap between lines, a line's height
  // with its gap, the scroll offset and the box's height.
  const [shape, setShape] = useState({ perLine: 4, gap: 8, lineHeight: 24, top: 0, height: 140 });
  const long = listed.length > ALL_UP_TO;

  const measure = () => {
    const el = box.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const perLine = Math.max(1, style.gridTemplateColumns.split(' ').filter(Boolean).length);
    const first = el.querySelector<HTMLElement>('label');
    const gap = parseFloat(style.rowGap) || 0;
    const lineHeight = first ? first.getBoundingClientRect().height + gap : 24;
    setShape((s) =>
      s.perLine === perLine && s.gap === gap && Math.abs(s.lineHeight - lineHeight) < 0.5 && s.top === el.scrollTop && s.height === el.clientHeight
        ? s
        : { perLine, gap, lineHeight, top: el.scrollTop, height: el.clientHeight },
    );
  };
  useLayoutEffect(() => {
    if (!long) return;
    measure();
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [long]);

  const lines = Math.ceil(listed.length / shape.perLine);
  const firstLine = long ? Math.max(0, Math.floor(shape.top / shape.lineHeight) - SPARE_LINES) : 0;
  const lastLine = long ? Math.min(lines - 1, Math.ceil((shape.top + shape.height) / shape.lineHeight) + SPARE_LINES) : lines - 1;
  const from = firstLine * shape.perLine;
  const to = Math.min(listed.length, (lastLine + 1) * shape.perLine);
  const above = firstLine * shape.lineHeight;
  const below = Math.max(0, (lines - 1 - lastLine) * shape.lineHeight);

  const items = [];
  for (let i = from; i < to; i++) {
    const value = listed[i];
    items.push(
      <label key={i} className="flex min-w-0 items-center gap-2 text-xs text-gray-700 dark:text-gray-200">
        <input type="checkbox" className="qv-checkbox" data-column={i} checked={checked.has(value)} onChange={(e) => onToggle(value, e.target.checked)} />
        <span className="truncate">{cellText(value)}</span>
      </label>,
    );
  }
  return (
    <div
      ref={box}
      className="grid h-[140px] grid-cols-2 content-start gap-2 overflow-y-auto md:grid-cols-3 lg:grid-cols-4"
      data-testid="column-list"
      onScroll={long ? measure : undefined}
    >
      {above > 0 && <div aria-hidden className="col-span-full" style={{ height: Math.max(0, above - shape.gap) }} />}
      {items}
      {below > 0 && <div aria-hidden className="col-span-full" style={{ height: Math.max(0, below - shape.gap) }} />}
    </div>
  );
}

// Drawn again only when the list or the ticks change (not on every progress step of a run).
export const ColumnChoiceList = memo(ColumnChoiceListImpl);
