// The footer: "Back", the session-log button and "Next" / "Save".
import { FileText } from 'lucide-react';
import type { ScreenId } from '../types';
import { nextLabel } from './navigation';
import { shellTexts } from './texts';

export interface FooterBarProps {
  screen: ScreenId;
  logCount: number;
  onBack: () => void;
  onNext: () => void;
  onViewLogs: () => void;
}

export default function FooterBar({ screen, logCount, onBack, onNext, onViewLogs }: FooterBarProps) {
  const onImport = screen === 'import';
  const label = nextLabel(screen);
  return (
    <footer className="flex h-10 shrink-0 items-center justify-between border-t border-gray-200 bg-gray-50 px-3 dark:border-gray-700 dark:bg-gray-800">
      <button
        type="button"
        onClick={onBack}
        disabled={onImport}
        className={`rounded-md border border-gray-300 px-4 py-1 text-sm font-medium text-gray-700 hover:bg-gray-200 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700 ${
          onImport ? 'pointer-events-none opacity-0' : ''
        }`}
      >
        {shellTexts.back}
      </button>
      <button
        type="button"
        onClick={onViewLogs}
        className="flex items-center gap-1.5 rounded-md px-3 py-1 text-xs text-gray-600 hover:bg-gray-200 dark:text-gray-300 dark:hover:bg-gray-700"
      >
        <FileText size={14} />
        {shellTexts.viewLogs(logCount)}
      </button>
      <button
        type="button"
        onClick={onNext}
        className={`rounded-md px-5 py-1 text-sm font-semibold text-white ${
          label === 'Save' ? 'bg-green-600 hover:bg-green-700' : 'bg-blue-600 hover:bg-blue-700'
        }`}
      >
        {label}
      </button>
    </footer>
  );
}
