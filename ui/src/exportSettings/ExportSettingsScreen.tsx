// Export Settings screen: output format, the six options, the columns to keep and the
// destination folder, read by App through getConfig; a progress overlay fed by
// "export-progress" while setExporting(true) is in force. Every choice starts afresh
// each time the screen is shown.
import { Funnel, Save, Settings2 } from 'lucide-react';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import { dialog, listen, path } from '../bridge';
import type { AddLog, CellValue } from '../types';
import {
  allColumnsSelected, defaultExportOptions, listedColumns, optionLabel, progressFromPercentage, selectedColumnIndices, toggleColumn,
  type ExportConfig, type ExportOptionKey, type ExportOptions,
} from './exportConfig';
import { ColumnChoiceList } from './ColumnChoiceList';
import { EXPORT_FORMATS, formatBadge } from './exportFormats';
import { ExportProgressOverlay } from './ExportProgressOverlay';
import * as T from './texts';

const S = T.settingsTexts;

export interface ExportSettingsHandle {
  getConfig(): ExportConfig;
  setExporting(on: boolean): void;
}

export interface ExportSettingsScreenProps {
  /** The shown sheet's header as the grid holds it (inserted, deleted and renamed columns included). */
  columns: readonly CellValue[];
  addLog: AddLog;
}

type ProgressPayload = { current: number; total: number; percentage: number };

const ExportSettingsScreen = forwardRef<ExportSettingsHandle, ExportSettingsScreenProps>(function ExportSettingsScreen({ columns, addLog }, ref) {
  // The listed columns are fixed when the screen is shown; their positions are the positions
  // of the grid's columns in the rows the export run sends.
  const [listed] = useState<CellValue[]>(() => listedColumns(columns));
  const [format, setFormat] = useState('pdf');
  const [options, setOptions] = useState<ExportOptions>(defaultExportOptions);
  const [selected, setSelected] = useState<CellValue[]>(() => [...listed]);
  const [exportPath, setExportPath] = useState('');
  const [progress, setProgress] = useState(0);
  const [exporting, setExportingState] = useState(false);

  const latest = useRef({ format, options, exportPath, selected });
  latest.current = { format, options, exportPath, selected };

  useImperativeHandle(ref, () => ({
    getConfig: () => ({
      format: latest.current.format,
      options: { ...latest.current.options },
      exportPath: latest.current.exportPath,
      selectedColumnIndices: selectedColumnIndices(listed, latest.current.selected),
      allColumns: allColumnsSelected(listed, latest.current.selected),
    }),
    setExporting: (on: boolean) => {
      setExportingState(on);
      if (!on) setProgress(0);
    },
  }), [listed]);

  // Default destination: the export folder on the user's desktop (not created here).
  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const desktop = await path.desktopDir();
        const folder = await path.join(desktop, T.EXPORT_FOLDER_NAME);
        if (alive) setExportPath((p) => p || folder);
      } catch (error) {
        console.error('Failed to resolve the desktop folder:', error);
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    listen<ProgressPayload>('export-progress', (e) => setProgress(progressFromPercentage(e.payload?.percentage))).then((unlisten) => {
      if (alive) stop = unlisten;
      else unlisten();
    });
    return () => {
      alive = false;
      stop?.();
    };
  }, []);

  const browse = async () => {
    try {
      const picked = await dialog.open({ directory: true, multiple: false, title: T.BROWSE_DIALOG_TITLE });
      if (typeof picked === 'string') setExportPath(picked);
    } catch (error) {
      await dialog.message(T.directoryErrorMessage(String(error)), { title: T.DIRECTORY_ERROR_TITLE, kind: 'error' });
    }
  };

  const toggleOption = (key: ExportOptionKey) => {
    const value = !options[key];
    setOptions({ ...options, [key]: value });
    addLog(T.settingsTexts.optionToggledAction, T.settingsTexts.optionToggledDetails(key, value));
  };

  const checkedColumns = useMemo(() => new Set(selected), [selected]);
  const toggleListedColumn = useCallback((value: CellValue, checked: boolean) => setSelected((s) => toggleColumn(s, value, checked)), []);

  return (
    <div className="relative flex min-h-0 flex-1 flex-col bg-white dark:bg-gray-900" data-testid="export-screen">
      <div className="min-h-0 flex-1 space-y-5 overflow-y-auto p-5">
        <section>
          <div className="mb-3 flex items-center justify-between">
            <h2 className="flex items-center gap-2 text-sm font-bold text-gray-800 dark:text-gray-100">
              <Save size={16} /> {S.formatHeading}
            </h2>
            <span className="text-xs italic text-gray-400">{S.formatHint}</span>
          </div>
          <div className="grid grid-cols-6 gap-2">
            {EXPORT_FORMATS.map((f) => {
              const active = f.id === format;
              return (
                <button
                  key={f.id}
                  type="button"
                  data-format={f.id}
                  aria-pressed={active}
                  className={`flex items-center gap-1.5 rounded-lg border px-1.5 py-2 text-left transition ${active ? 'border-blue-600 bg-blue-600 text-white' : 'border-gray-200 bg-gray-50 text-gray-700 hover:bg-gray-100 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-200'}`}
                  onClick={() => {
                    setFormat(f.id);
                    addLog(T.settingsTexts.formatSelectedAction, T.settingsTexts.formatSelectedDetails(f.name));
                  }}
                >
                  <span className={`flex h-3 w-3 shrink-0 items-center justify-center rounded-full border ${active ? 'border-white' : 'border-gray-400'}`}>
                    {active && <span className="h-1.5 w-1.5 rounded-full bg-white" />}
                  </span>
                  <img src={`/${f.icon}`} alt="" className="h-5 w-5 object-contain" />
                  <span className="min-w-0">
                    <span className="block text-xs font-extrabold">{formatBadge(f)}</span>
                    {/* Long names wrap onto a second line rather than being cut. */}
                    <span data-format-name className={`block text-[10px] leading-tight ${active ? 'text-blue-100' : 'text-gray-500 dark:text-gray-400'}`}>{f.name}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </section>

        <section className="flex rounded-lg border border-gray-200 dark:border-gray-700">
          <div className="w-1/3 border-r border-gray-200 p-4 dark:border-gray-700">
            <h2 className="mb-3 flex items-center gap-2 text-sm font-bold text-gray-800 dark:text-gray-100">
              <Funnel size={16} /> {S.optionsHeading}
            </h2>
            <div className="space-y-2">
              {(Object.keys(options) as ExportOptionKey[]).map((key) => (
                <label key={key} className="flex items-center gap-2 text-xs text-gray-700 dark:text-gray-200">
                  <input type="checkbox" className="qv-checkbox" data-option={key} checked={options[key]} onChange={() => toggleOption(key)} />
                  {optionLabel(key)}
                </label>
              ))}
            </div>
          </div>
          <div className="w-2/3 p-4">
            <div className="mb-3 flex items-center justify-between">
              <h2 className="flex items-center gap-2 text-sm font-bold text-gray-800 dark:text-gray-100">
                <Settings2 size={16} /> {S.columnsHeading}
              </h2>
              <div className="flex gap-3 text-xs">
                <button type="button" className="text-blue-600 hover:underline" onClick={() => setSelected([...listed])}>
                  {S.selectAll}
                </button>
                <button type="button" className="text-blue-600 hover:underline" onClick={() => setSelected([])}>
                  {S.deselectAll}
                </button>
              </div>
            </div>
            <ColumnChoiceList listed={listed} checked={checkedColumns} onToggle={toggleListedColumn} />
          </div>
        </section>

        <section>
          <label className="mb-1 block text-xs font-semibold text-gray-700 dark:text-gray-200" htmlFor="destination-folder">
            {S.destination}
          </label>
          <div className="flex gap-2">
            <input
              id="destination-folder"
              readOnly
              data-testid="destination"
              className="flex-1 rounded-md border border-gray-300 bg-gray-50 px-2 py-1.5 text-xs dark:border-gray-600 dark:bg-gray-800"
              value={exportPath}
            />
            <button type="button" className="rounded-md bg-gray-800 px-4 py-1.5 text-xs font-semibold text-white hover:bg-gray-700 dark:bg-gray-700" onClick={browse}>
              {S.browse}
            </button>
          </div>
        </section>
      </div>
      {exporting && <ExportProgressOverlay progress={progress} />}
    </div>
  );
});

export default ExportSettingsScreen;
export { ExportSettingsScreen };
