// Data Preview screen: shows one sheet of the shown file as a grid (minimal body for now).
import { forwardRef, useImperativeHandle } from 'react';

export type DataPreviewHandle = { getData: () => unknown };

export type DataPreviewScreenProps = {
  sharedData: any;
  importedFiles: any[];
  onFileSelect: (file: string) => void;
  addLog: (action: string, details: string) => void;
};

const DataPreviewScreen = forwardRef<DataPreviewHandle, DataPreviewScreenProps>(function DataPreviewScreen(props, ref) {
  useImperativeHandle(ref, () => ({
    getData: () => ({
      columns: props.sharedData?.columns ?? [],
      tableData: props.sharedData?.tableData ?? [],
      cellStyles: props.sharedData?.cellStyles ?? [],
      activeSheet: props.sharedData?.sheets?.[0]?.name ?? 'Sheet 1',
    }),
  }));
  return <div className="flex-1 p-4">Data Preview</div>;
});

export default DataPreviewScreen;
export { DataPreviewScreen };
