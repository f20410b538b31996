// Progress overlay shown over the Export Settings screen while an export runs.
import { LoaderCircle } from 'lucide-react';
import { settingsTexts as S } from './texts';

export function ExportProgressOverlay({ progress }: { progress: number }) {
  return (
    <div className="absolute inset-0 z-40 flex items-center justify-center bg-white/60 backdrop-blur-sm dark:bg-gray-900/60" data-testid="export-progress">
      <div className="w-80 rounded-xl border border-gray-200 bg-white p-6 text-center shadow-xl dark:border-gray-700 dark:bg-gray-800">
        <LoaderCircle size={40} className="mx-auto animate-spin text-blue-600" />
        <h3 className="mt-3 text-base font-bold text-gray-800 dark:text-gray-100">{S.exporting}</h3>
        <p className="mt-1 text-xs text-gray-500 dark:text-gray-400">{S.pleaseWait}</p>
        <div className="mt-4 h-2 w-full overflow-hidden rounded-full bg-gray-200 dark:bg-gray-700">
          <div data-testid="progress-bar" className="h-full rounded-full bg-blue-600 transition-[width] duration-300" style={{ width: `${progress}%` }} />
        </div>
        <div className="mt-2 flex justify-between text-xs text-gray-500 dark:text-gray-400">
          <span data-testid="progress-label">{S.complete(progress)}</span>
          <span className="animate-pulse">{S.processing}</span>
        </div>
      </div>
    </div>
  );
}
