// The styling toolbar of edit mode: five round buttons in a strip at the grid's right side
// (beside it, so it covers none of its cells), each revealing its panel to its left while
// the pointer is over the button or the panel. When the strip is too short for a column of
// five, the buttons continue in a further column, so none is ever cut off. Every control
// sends one StylePatch; the controls show the current cell's style.
import { Bold, Box, CirclePlus, Grid3x3, Italic, Palette, Square, TextAlignCenter, TextAlignEnd, TextAlignStart, Trash2, Type, Underline } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import type { CellStyle } from '../../types';
import { previewTexts as T } from '../texts';
import { fontSizeShown, isHexInput, type StylePatch } from './stylePatch';

export const BORDER_COLOURS = ['#000000', '#6b7280', '#3b82f6', '#ef4444', '#22c55e'];
export const TEXT_COLOURS = ['#000000', '#3b82f6', '#ef4444', '#22c55e', '#a855f7'];
export const FILL_COLOURS = ['transparent', '#3b82f6', '#ef4444', '#22c55e', '#a855f7'];
export const FONT_FAMILIES: [string, string][] = [['inherit', 'Font'], ['sans-serif', 'Sans'], ['serif', 'Serif'], ['monospace', 'Mono'], ["'Inter', sans-serif", 'Inter']];
export const FONT_SIZES = [8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32];
export const INITIAL_BORDER_COLOUR = '#6b7280';

const GROUPS = 5;
const PADDING_PX = 8;
const ROOMY = { button: 40, gap: 8 };
const COMPACT = { button: 28, gap: 4 };

export interface ToolbarLayout {
  /** A button's width and height in pixels. */
  button: number;
  gap: number;
  /** Buttons one above the other before the next column starts. */
  perColumn: number;
}

/** Five 40 px buttons in one column where the strip is tall enough, else smaller ones in as few columns as fit. */
export function toolbarLayout(stripHeight: number): ToolbarLayout {
  const inner = stripHeight - 2 * PADDING_PX;
  if (inner >= GROUPS * ROOMY.button + (GROUPS - 1) * ROOMY.gap) return { ...ROOMY, perColumn: GROUPS };
  const fit = Math.floor((inner + COMPACT.gap) / (COMPACT.button + COMPACT.gap));
  return { ...COMPACT, perColumn: Math.max(1, Math.min(GROUPS, fit)) };
}

/** The strip's height as it is laid out, followed as the window is resized. */
function useStripHeight(strip: RefObject<HTMLDivElement | null>): number {
  const [height, setHeight] = useState(Number.POSITIVE_INFINITY);
  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    const measure = () => setHeight(el.clientHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [strip]);
  return height;
}

export interface StyleToolbarProps {
  current: CellStyle;
  borderColour: string;
  onBorderColour(colour: string): void;
  onPatch(patch: StylePatch): void;
}

function Group(props: { icon: ReactNode; label: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)} data-style-group={props.label}>
      <button type="button" title={props.label} className="flex h-[var(--tool-size)] w-[var(--tool-size)] items-center justify-center rounded-full border border-gray-200 bg-white text-gray-700 shadow-md hover:bg-blue-50 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700">
        {props.icon}
      </button>
      {open && (
        // The panel sits left of the button with its padding reaching the button, so the pointer can cross over.
        <div className="absolute right-full top-0 pr-2">
          <div className="flex items-center gap-1 rounded-lg border border-gray-200 bg-white p-1.5 shadow-lg dark:border-gray-600 dark:bg-gray-800">{props.children}</div>
        </div>
      )}
    </div>
  );
}

function IconButton(props: { title: string; active?: 'blue' | 'green' | false; danger?: boolean; onClick(): void; children: ReactNode }) {
  const tone = props.active === 'blue' ? 'bg-blue-600 text-white' : props.active === 'green' ? 'bg-green-600 text-white' : props.danger ? 'text-red-600 hover:bg-red-50' : 'text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700';
  return (
    <button type="button" title={props.title} aria-pressed={!!props.active} className={`rounded p-1 ${tone}`} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function Swatch(props: { colour: string; ringed: boolean; onClick(): void }) {
  const none = props.colour === 'transparent';
  return (
    <button
      type="button"
      title={props.colour}
      data-swatch={props.colour}
      aria-pressed={props.ringed}
      className={`relative h-5 w-5 overflow-hidden rounded-full border border-gray-300 ${props.ringed ? 'ring-2 ring-blue-500 ring-offset-1' : ''}`}
      style={{ backgroundColor: none ? '#ffffff' : props.colour }}
      onClick={props.onClick}
    >
      {none && <span className="absolute left-1/2 top-[-2px] h-6 w-0.5 -translate-x-1/2 rotate-45 bg-red-500" />}
    </button>
  );
}

/** A button that opens the platform's colour picker; every colour picked is reported. */
function PickerButton(props: { title: string; preset: string; onPick(colour: string): void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <IconButton title={props.title} onClick={() => input.current?.click()}>
        <CirclePlus size={14} />
      </IconButton>
      <input ref={input} type="color" className="sr-only" tabIndex={-1} value={props.preset} onChange={(e) => props.onPick(e.target.value)} />
    </>
  );
}

function HexInput(props: { onColour(colour: string): void }) {
  const [text, setText] = useState('');
  return (
    <input
      type="text"
      placeholder={T.hexPlaceholder}
      className="w-16 rounded border border-gray-300 px-1 py-0.5 text-[11px] dark:border-gray-600 dark:bg-gray-900"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        if (isHexInput(e.target.value)) props.onColour(e.target.value);
      }}
    />
  );
}

const Divider = () => <div className="mx-0.5 h-5 w-px bg-gray-200 dark:bg-gray-600" />;
const select = 'rounded border border-gray-300 bg-white px-1 py-0.5 text-[11px] dark:border-gray-600 dark:bg-gray-900';

export function StyleToolbar({ current, borderColour, onBorderColour, onPatch }: StyleToolbarProps) {
  const toggle = (key: 'fontWeight' | 'fontStyle' | 'textDecoration', value: string) => () => onPatch({ key, value });
  const chooseBorderColour = (colour: string) => {
    onBorderColour(colour);
    onPatch({ borderColor: colour });
  };
  const [pickedText, setPickedText] = useState('#000000');
  const [pickedFill, setPickedFill] = useState('#ffffff');
  const strip = useRef<HTMLDivElement>(null);
  const layout = toolbarLayout(useStripHeight(strip));
  const stripStyle = {
    gridAutoFlow: 'column',
    gridTemplateRows: `repeat(${layout.perColumn}, ${layout.button}px)`,
    gap: layout.gap,
    padding: PADDING_PX,
    '--tool-size': `${layout.button}px`,
  } as CSSProperties;
  return (
    <div
      ref={strip}
      className="relative z-40 grid shrink-0 content-start border-l border-gray-200 bg-gray-50 dark:border-gray-700 dark:bg-gray-900"
      style={stripStyle}
      data-testid="style-toolbar"
    >
      <Group icon={<Type size={16} />} label={T.textFormat}>
        <IconButton title={T.bold} active={current.fontWeight === 'bold' && 'blue'} onClick={toggle('fontWeight', 'bold')}>
          <Bold size={14} />
        </IconButton>
        <IconButton title={T.italic} active={current.fontStyle === 'italic' && 'blue'} onClick={toggle('fontStyle', 'italic')}>
          <Italic size={14} />
        </IconButton>
        <IconButton title={T.underline} active={current.textDecoration === 'underline' && 'blue'} onClick={toggle('textDecoration', 'underline')}>
          <Underline size={14} />
        </IconButton>
        <Divider />
        <select aria-label={T.fontFamily} className={select} value={current.fontFamily ?? 'inherit'} onChange={(e) => onPatch({ key: 'fontFamily', value: e.target.value })}>
          {FONT_FAMILIES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
          {current.fontFamily && !FONT_FAMILIES.some(([v]) => v === current.fontFamily) && <option value={current.fontFamily}>{current.fontFamily}</option>}
        </select>
        <select aria-label={T.fontSize} className={select} value={fontSizeShown(current)} onChange={(e) => onPatch({ key: 'fontSize', value: `${e.target.value}px` })}>
          {FONT_SIZES.map((n) => (
            <option key={n} value={String(n)}>
              {n}
            </option>
          ))}
          {!FONT_SIZES.some((n) => String(n) === fontSizeShown(current)) && <option value={fontSizeShown(current)}>{fontSizeShown(current)}</option>}
        </select>
      </Group>
      <Group icon={<TextAlignCenter size={16} />} label={T.alignment}>
        {(
          [
            ['left', T.alignLeft, TextAlignStart],
            ['center', T.alignCenter, TextAlignCenter],
            ['right', T.alignRight, TextAlignEnd],
          ] as const
        ).map(([value, title, Icon]) => (
          <IconButton key={value} title={title} active={current.textAlign === value && 'green'} onClick={() => onPatch({ key: 'textAlign', value })}>
            <Icon size={14} />
          </IconButton>
        ))}
      </Group>
      <Group icon={<Grid3x3 size={16} />} label={T.borders}>
        <IconButton title={T.allBorders} onClick={() => onPatch({ borderType: 'all' })}>
          <Grid3x3 size={14} />
        </IconButton>
        <IconButton title={T.outsideBorders} onClick={() => onPatch({ borderType: 'outside' })}>
          <Square size={14} />
        </IconButton>
        <IconButton title={T.insideBorders} onClick={() => onPatch({ borderType: 'inside' })}>
          <Box size={14} />
        </IconButton>
        <Divider />
        {BORDER_COLOURS.map((c) => (
          <Swatch key={c} colour={c} ringed={c === borderColour} onClick={() => chooseBorderColour(c)} />
        ))}
        <PickerButton title={T.moreBorderColors} preset={borderColour} onPick={chooseBorderColour} />
        <Divider />
        <IconButton title={T.noBorder} danger onClick={() => onPatch({ borderType: 'none' })}>
          <Trash2 size={14} />
        </IconButton>
      </Group>
      <Group icon={<Type size={16} className="text-blue-600" />} label={T.textColor}>
        {TEXT_COLOURS.map((c) => (
          <Swatch key={c} colour={c} ringed={c === current.color} onClick={() => onPatch({ key: 'color', value: c })} />
        ))}
        <PickerButton title={T.moreColors} preset={pickedText} onPick={(c) => { setPickedText(c); onPatch({ key: 'color', value: c }); }} />
        <HexInput onColour={(c) => onPatch({ key: 'color', value: c })} />
      </Group>
      <Group icon={<Palette size={16} />} label={T.fillColor}>
        {FILL_COLOURS.map((c) => (
          <Swatch key={c} colour={c} ringed={c === current.backgroundColor} onClick={() => onPatch({ key: 'backgroundColor', value: c })} />
        ))}
        <PickerButton title={T.moreColors} preset={pickedFill} onPick={(c) => { setPickedFill(c); onPatch({ key: 'backgroundColor', value: c }); }} />
        <HexInput onColour={(c) => onPatch({ key: 'backgroundColor', value: c })} />
      </Group>
    </div>
  );
}
