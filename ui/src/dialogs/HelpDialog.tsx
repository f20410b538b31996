// The built-in guide. It stays mounted while closed, so the chapter chosen last is shown again.
import { useState } from 'react';
import Modal, { DialogHeader } from './Modal';
import { dialogTexts } from './texts';
import { HELP_CHAPTERS } from './helpChapters';

export interface HelpDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

export default function HelpDialog({ isOpen, onClose }: HelpDialogProps) {
  const [chapter, setChapter] = useState(0);
  return (
    <Modal isOpen={isOpen} label={dialogTexts.helpTitle} cardClassName="h-[75vh] w-full max-w-4xl">
      <DialogHeader title={dialogTexts.helpTitle} subtitle={dialogTexts.helpSubtitle} onClose={onClose} />
      <div className="flex min-h-0 flex-1">
        <nav className="flex w-64 shrink-0 flex-col gap-1.5 border-r border-gray-200 p-3 dark:border-gray-700">
          {HELP_CHAPTERS.map(({ icon: Icon, label }, i) => (
            <button
              key={label}
              type="button"
              aria-pressed={i === chapter}
              onClick={() => setChapter(i)}
              className={`flex items-center rounded-md border px-3 py-2 text-left text-sm ${
                i === chapter
                  ? 'border-blue-500 bg-blue-50 font-semibold text-blue-700 dark:bg-blue-900/30 dark:text-blue-300'
                  : 'border-transparent text-gray-700 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800'
              }`}
            >
              {/* The icon keeps its size when the chosen chapter's bold label needs more room. */}
              <Icon size={16} className="shrink-0" />
              <span className="min-w-0 whitespace-pre-wrap">{label}</span>
            </button>
          ))}
        </nav>
        <div className="min-h-0 flex-1 overflow-y-auto p-5" data-testid="help-chapter">
          {HELP_CHAPTERS[chapter].body}
        </div>
      </div>
    </Modal>
  );
}
