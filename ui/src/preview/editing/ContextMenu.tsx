// The grid's right-click menu and the confirmation box before a row or column is deleted.
// Only "Copy" works outside edit mode; the other items are shown dimmed there. The menu opens
// at the pointer where it fits, else flipped up or left of it, so all of it stays in the window.
import { Copy, List, PanelsTopLeft, Trash2 } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import FocusTrap from '../../dialogs/FocusTrap';
import { previewTexts as T } from '../texts';

export interface ContextMenuState {
  visible: boolean;
  x: number;
  y: number;
  /** -1 header row, i data row i, N + k tail row k. */
  rowIndex: number;
  colIndex: number;
}

export const closedMenu: ContextMenuState = { visible: false, x: 0, y: 0, rowIndex: -1, colIndex: -1 };

export interface DeleteConfirmState {
  visible: boolean;
  type: 'row' | 'col' | '';
}

export const closedConfirm: DeleteConfirmState = { visible: false, type: '' };

export interface ContextMenuProps {
  state: ContextMenuState;
  editMode: boolean;
  onCopy(): void;
  onInsertRow(side: 'above' | 'below'): void;
  onInsertColumn(side: 'left' | 'right'): void;
  onDelete(type: 'row' | 'col'): void;
}

function Item(props: { icon: ReactNode; label: string; enabled: boolean; danger?: boolean; onClick(): void }) {
  const colour = !props.enabled ? 'cursor-not-allowed text-gray-400 opacity-50' : props.danger ? 'text-red-600 hover:bg-red-50 dark:hover:bg-red-900/30' : 'hover:bg-blue-50 dark:hover:bg-gray-700';
  return (
    <button
      type="button"
      role="menuitem"
      aria-disabled={!props.enabled}
      className={`flex w-full items-center gap-2 px-3 py-1 text-left text-[11px] ${colour}`}
      onClick={() => props.enabled && props.onClick()}
    >
      {props.icon}
      {props.label}
    </button>
  );
}

const Separator = () => <div className="my-1 border-t border-gray-200 dark:border-gray-700" />;
const Section = ({ label }: { label: string }) => <div className="px-3 pt-0.5 text-[9px] font-semibold uppercase tracking-wide text-gray-400">{label}</div>;

/**
 * Where a menu of the given size goes for a pointer at (x, y): its top-left corner at the
 * pointer when it fits, else its right or bottom edge at the pointer, and never past the
 * window's top or left edge.
 */
export function menuPlacement(x: number, y: number, width: number, height: number, windowWidth: number, windowHeight: number) {
  const left = x + width <= windowWidth ? x : Math.max(0, Math.min(x, windowWidth) - width);
  const top = y + height <= windowHeight ? y : Math.max(0, Math.min(y, windowHeight) - height);
  return { left, top };
}

export function ContextMenu(props: ContextMenuProps) {
  if (!props.state.visible) return null;
  // A fresh menu for every opening, measured before it is painted.
  return <PlacedMenu key={`${props.state.x},${props.state.y},${props.state.rowIndex},${props.state.colIndex}`} {...props} />;
}

function PlacedMenu({ state, editMode, onCopy, onInsertRow, onInsertColumn, onDelete }: ContextMenuProps) {
  const el = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const node = el.current;
    if (!node) return;
    const box = node.getBoundingClientRect();
    setPlace(menuPlacement(state.x, state.y, box.width, box.height, window.innerWidth, window.innerHeight));
  }, [state.x, state.y]);
  return (
    <div
      ref={el}
      role="menu"
      data-testid="context-menu"
      className="fixed z-50 min-w-[160px] rounded-md border border-gray-200 bg-white py-1 text-gray-700 shadow-lg dark:border-gray-700 dark:bg-gray-800 dark:text-gray-100"
      style={place ? { left: place.left, top: place.top } : { left: state.x, top: state.y, visibility: 'hidden' }}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
    >
      <Item icon={<Copy size={12} />} label={T.menuCopy} enabled onClick={onCopy} />
      <Separator />
      <Section label={T.menuRows} />
      <Item icon={<List size={12} />} label={T.insertRowAbove} enabled={editMode} onClick={() => onInsertRow('above')} />
      <Item icon={<List size={12} />} label={T.insertRowBelow} enabled={editMode} onClick={() => onInsertRow('below')} />
      <Separator />
      <Section label={T.menuColumns} />
      <Item icon={<PanelsTopLeft size={12} />} label={T.insertColLeft} enabled={editMode} onClick={() => onInsertColumn('left')} />
      <Item icon={<PanelsTopLeft size={12} />} label={T.insertColRight} enabled={editMode} onClick={() => onInsertColumn('right')} />
      <Separator />
      <Item icon={<Trash2 size={12} />} label={T.deleteRow} enabled={editMode} danger onClick={() => onDelete('row')} />
      <Item icon={<Trash2 size={12} />} label={T.deleteColumn} enabled={editMode} danger onClick={() => onDelete('col')} />
    </div>
  );
}

export function DeleteConfirm(props: { state: DeleteConfirmState; onCancel(): void; onDelete(): void }) {
  if (!props.state.visible) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 backdrop-blur-[2px]">
      <FocusTrap role="dialog" aria-modal="true" aria-label={T.confirmTitle} className="w-full max-w-[320px] rounded-lg bg-white p-5 text-center shadow-xl outline-none dark:bg-gray-800 dark:text-gray-100">
        <div className="mx-auto mb-3 flex h-10 w-10 items-center justify-center rounded-full bg-red-100 text-red-600 dark:bg-red-900/40">
          <Trash2 size={18} />
        </div>
        <h2 className="mb-1 text-sm font-semibold">{T.confirmTitle}</h2>
        <p className="mb-4 text-xs text-gray-600 dark:text-gray-300" data-testid="confirm-text">
          {T.confirmBefore(props.state.type)}
          <span className="font-bold text-red-600">{T.confirmStrong}</span>
          {T.confirmAfter}
        </p>
        <div className="flex justify-center gap-2">
          <button type="button" className="rounded-md border border-gray-300 px-3 py-1 text-xs dark:border-gray-600" onClick={props.onCancel}>
            {T.cancel}
          </button>
          <button type="button" className="rounded-md bg-red-600 px-3 py-1 text-xs text-white hover:bg-red-700" onClick={props.onDelete}>
            {T.delete}
          </button>
        </div>
      </FocusTrap>
    </div>
  );
}
