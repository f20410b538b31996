// Export Settings screen: format, options, columns and destination (minimal body for now).
import { forwardRef, useImperativeHandle } from 'react';

export type ExportSettingsHandle = { getConfig: () => unknown; setExporting: (on: boolean) => void };

export type ExportSettingsScreenProps = {
  sharedData: any;
  addLog: (action: string, details: string) => void;
};

const ExportSettingsScreen = forwardRef<ExportSettingsHandle, ExportSettingsScreenProps>(function ExportSettingsScreen(_props, ref) {
  useImperativeHandle(ref, () => ({
    getConfig: () => ({ format: 'pdf', options: {}, exportPath: '', selectedColumnIndices: [] }),
    setExporting: () => {},
  }));
  return <div className="flex-1 p-4">Export Settings</div>;
});

export default ExportSettingsScreen;
export { ExportSettingsScreen };
