// The window's own title bar: drag region, logo and title, header buttons and
// window controls (at the left on a Mac, at the right elsewhere).
import { BookOpen, CircleQuestionMark, Info, Minus, Moon, Square, Sun, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { PRODUCT_NAME, shellTexts } from './texts';

export interface TitleBarProps {
  isMac: boolean;
  isDark: boolean;
  onToggleTheme: () => void;
  onHelp: () => void;
  onAbout: () => void;
  onGuide: () => void;
  onMinimize: () => void;
  onToggleMaximize: () => void;
  onClose: () => void;
}

function Brand() {
  return (
    <div className="pointer-events-none flex items-center gap-2">
      <img src="/logo.png" alt="" width={28} height={28} className="h-7 w-7 object-contain" draggable={false} />
      <span className="text-[13px] font-bold text-gray-800 dark:text-gray-100">{PRODUCT_NAME}</span>
    </div>
  );
}

function HeaderButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="flex h-7 w-7 items-center justify-center rounded-md text-gray-600 hover:bg-gray-200 hover:text-gray-900 dark:text-gray-300 dark:hover:bg-gray-700 dark:hover:text-white"
    >
      {children}
    </button>
  );
}

function HeaderButtons(p: TitleBarProps) {
  return (
    <div className="flex items-center gap-1 px-2">
      <HeaderButton label={shellTexts.theme} onClick={p.onToggleTheme}>
        {p.isDark ? <Sun size={14} /> : <Moon size={14} />}
      </HeaderButton>
      <HeaderButton label={shellTexts.help} onClick={p.onHelp}>
        <CircleQuestionMark size={14} />
      </HeaderButton>
      <HeaderButton label={shellTexts.about} onClick={p.onAbout}>
        <Info size={14} />
      </HeaderButton>
      <HeaderButton label={shellTexts.guide} onClick={p.onGuide}>
        <BookOpen size={14} />
      </HeaderButton>
    </div>
  );
}

function MacControls(p: TitleBarProps) {
  const dot = 'flex h-3 w-3 items-center justify-center rounded-full text-black/60';
  return (
    <div className="group flex items-center gap-2 px-3">
      <button type="button" aria-label={shellTexts.close} onClick={p.onClose} className={`${dot} bg-red-500`}>
        <X size={8} className="opacity-0 group-hover:opacity-100" />
      </button>
      <button type="button" aria-label={shellTexts.minimize} onClick={p.onMinimize} className={`${dot} bg-yellow-400`}>
        <Minus size={8} className="opacity-0 group-hover:opacity-100" />
      </button>
      <button type="button" aria-label={shellTexts.maximize} onClick={p.onToggleMaximize} className={`${dot} bg-green-500`}>
        <Square size={7} className="opacity-0 group-hover:opacity-100" />
      </button>
    </div>
  );
}

function OtherControls(p: TitleBarProps) {
  const button = 'flex h-full w-11 items-center justify-center text-gray-600 dark:text-gray-300';
  return (
    <div className="flex h-full items-stretch">
      <button type="button" aria-label={shellTexts.minimize} onClick={p.onMinimize} className={`${button} hover:bg-gray-200 dark:hover:bg-gray-700`}>
        <Minus size={14} />
      </button>
      <button type="button" aria-label={shellTexts.maximize} onClick={p.onToggleMaximize} className={`${button} hover:bg-gray-200 dark:hover:bg-gray-700`}>
        <Square size={12} />
      </button>
      <button type="button" aria-label={shellTexts.close} onClick={p.onClose} className={`${button} hover:bg-red-600 hover:text-white`}>
        <X size={14} />
      </button>
    </div>
  );
}

export default function TitleBar(props: TitleBarProps) {
  const bar =
    'relative flex h-10 shrink-0 items-center border-b border-gray-200 bg-gray-50 dark:border-gray-700 dark:bg-gray-800';
  if (props.isMac) {
    return (
      <header data-qv-drag-region="true" className={bar}>
        <MacControls {...props} />
        <div className="pointer-events-none absolute left-[35%] top-1/2 -translate-x-1/2 -translate-y-1/2">
          <Brand />
        </div>
        <div className="ml-auto">
          <HeaderButtons {...props} />
        </div>
      </header>
    );
  }
  return (
    <header data-qv-drag-region="true" className={bar}>
      <div className="px-3">
        <Brand />
      </div>
      <div className="ml-auto flex h-full items-center">
        <HeaderButtons {...props} />
        <OtherControls {...props} />
      </div>
    </header>
  );
}
