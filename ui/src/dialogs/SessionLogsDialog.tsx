// The session activity log in the look of a console, with saving it as a text file.
import { useEffect, useRef } from 'react';
import { Download } from 'lucide-react';
import Modal, { DialogHeader } from './Modal';
import { dialogTexts } from './texts';
import type { LogEntry } from '../types';
import { actionColorClass } from '../log/actionColor';
import { saveSessionLog } from '../log/saveSessionLog';

export interface SessionLogsDialogProps {
  isOpen: boolean;
  onClose: () => void;
  logs: LogEntry[];
}

export default function SessionLogsDialog({ isOpen, onClose, logs }: SessionLogsDialogProps) {
  const bodyRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const body = bodyRef.current;
    if (isOpen && body) body.scrollTop = body.scrollHeight;
  }, [isOpen, logs]);

  return (
    <Modal isOpen={isOpen} label={dialogTexts.logsTitle} cardClassName="h-[70vh] w-full max-w-2xl">
      <DialogHeader title={dialogTexts.logsTitle} subtitle={dialogTexts.logsSubtitle(logs.length)} onClose={onClose} />
      <div ref={bodyRef} data-testid="log-console" className="min-h-0 flex-1 overflow-y-auto bg-[#1e1e1e] px-4 py-3 font-mono text-xs leading-relaxed">
        {logs.length === 0 ? (
          <div className="italic text-gray-500">{dialogTexts.logsEmpty}</div>
        ) : (
          <>
            {logs.map((entry, i) => (
              <div key={i} className="flex gap-2" data-testid="log-line">
                <span className="shrink-0 text-gray-500">[{entry.timestamp}]</span>
                <span className={`w-40 shrink-0 font-bold uppercase ${actionColorClass(entry.action)}`}>[{entry.action}]</span>
                <span className="break-all text-gray-300">{entry.details}</span>
              </div>
            ))}
            <div className="mt-1 flex items-center gap-1 text-gray-400">
              &gt;<span className="inline-block h-3.5 w-2 animate-pulse bg-gray-400" />
            </div>
          </>
        )}
      </div>
      <div className="flex items-center justify-between border-t border-gray-200 px-5 py-3 dark:border-gray-700">
        <span className="text-xs text-gray-500 dark:text-gray-400">{dialogTexts.logsTotal(logs.length)}</span>
        <button
          type="button"
          disabled={logs.length === 0}
          onClick={() => void saveSessionLog(logs)}
          className="flex items-center gap-2 rounded-md bg-blue-600 px-4 py-1.5 text-sm font-medium text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:bg-gray-300 disabled:text-gray-500 dark:disabled:bg-gray-700 dark:disabled:text-gray-400"
        >
          <Download size={16} />
          {dialogTexts.logsExport}
        </button>
      </div>
    </Modal>
  );
}
