// Data Preview screen: one sheet of the shown file as a grid with paging, filter, stable
// sorting, selection, zoom, sheet tabs and a file selector. The grid's changes are stored
// back into the sheet whenever it stops showing it; App reads the grid through getData.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import type { AddLog, CellValue, DataPreviewHandle, GridSnapshot, ImportedFile, OnFileSelect, SharedData, SheetData } from '../types';
import { cellAddress } from './columnNames';
import { cellText } from './cellText';
import { visibleRowIndices } from './filter';
import { GridTable } from './GridTable';
import { hasNextPage, nextPage, pageLabel, pageSlice, prevPage } from './paging';
import { FormulaBar, PagerBar, PreviewFooter, TopBar } from './PreviewBars';
import type { CellPosition, SelectionRange } from './selection';
import { fileOptions, gridSheetOf, storeGridSheet, type GridSheet } from './sheetView';
import { nextSortDirection, sortRows, type SortState } from './sort';
import { zoomIn, zoomLabel, zoomOut } from './zoom';
import { previewTexts as T } from './texts';

export type { DataPreviewHandle };

export interface DataPreviewScreenProps {
  sharedData: SharedData;
  importedFiles: ImportedFile[];
  onFileSelect: OnFileSelect;
  addLog: AddLog;
}

/** The grid's state for the shown sheet; `untouched` while it still equals what the sheet holds. */
interface GridState extends GridSheet {
  untouched: boolean;
}

const firstSheetName = (data: SharedData) => data.sheets[0]?.name ?? T.placeholderSheet;
const findSheet = (data: SharedData, name: string): SheetData | undefined => data.sheets.find((s) => s.name === name);

function initialGrid(data: SharedData, name: string): GridState {
  const sheet = findSheet(data, name);
  if (sheet) return { ...gridSheetOf(sheet), untouched: true };
  return { ...gridSheetOf({ name, columns: data.columns, data: data.tableData, styles: data.cellStyles }), untouched: true };
}

const DataPreviewScreen = forwardRef<DataPreviewHandle, DataPreviewScreenProps>(function DataPreviewScreen(
  { sharedData, importedFiles, onFileSelect, addLog },
  ref,
) {
  const [fileChoice, setFileChoice] = useState(sharedData.filePath);
  const [activeSheet, setActiveSheet] = useState(() => firstSheetName(sharedData));
  const [grid, setGrid] = useState<GridState>(() => initialGrid(sharedData, firstSheetName(sharedData)));
  const [filter, setFilter] = useState('');
  const [editMode, setEditMode] = useState(false);
  const [zoom, setZoom] = useState(1);
  const [page, setPage] = useState(1);
  const [current, setCurrent] = useState<CellPosition>({ row: 0, col: 0 });
  const [selection, setSelection] = useState<SelectionRange | null>(null);
  const [sort, setSort] = useState<SortState | null>(null);
  const selecting = useRef(false);

  // Latest values for getData and for storing the sheet when the screen goes away.
  const latest = useRef({ sharedData, activeSheet, grid });
  latest.current = { sharedData, activeSheet, grid };

  /** The grid as a snapshot; an untouched grid gives the sheet's own content (never the placeholders). */
  const snapshot = useCallback((): GridSnapshot => {
    const { sharedData: data, activeSheet: name, grid: g } = latest.current;
    const sheet = findSheet(data, name);
    if (g.untouched && sheet) {
      return { columns: sheet.columns ?? [], tableData: sheet.data ?? [], cellStyles: sheet.styles ?? [], activeSheet: name };
    }
    return { columns: g.columns, tableData: g.tableData, cellStyles: g.cellStyles, activeSheet: name };
  }, []);

  const storeShownSheet = useCallback(() => {
    const { sharedData: data, activeSheet: name, grid: g } = latest.current;
    const sheet = findSheet(data, name);
    if (sheet && !g.untouched) storeGridSheet(sheet, g);
  }, []);

  useImperativeHandle(ref, () => ({ getData: snapshot }), [snapshot]);

  const showSheet = useCallback((data: SharedData, name: string) => {
    const sheet = findSheet(data, name);
    if (!sheet) return;
    setGrid({ ...gridSheetOf(sheet), untouched: true });
    setPage(1);
  }, []);

  // A new sharedData from App (file switch) shows that file's first sheet.
  const shownData = useRef(sharedData);
  useEffect(() => {
    if (shownData.current === sharedData) return;
    shownData.current = sharedData;
    const name = firstSheetName(sharedData);
    setFileChoice(sharedData.filePath);
    setActiveSheet(name);
    showSheet(sharedData, name);
  }, [sharedData, showSheet]);

  // Window listeners: a button release anywhere ends selecting; the sheet is stored on leaving.
  useEffect(() => {
    const endSelecting = () => {
      selecting.current = false;
    };
    window.addEventListener('mouseup', endSelecting);
    return () => {
      window.removeEventListener('mouseup', endSelecting);
      storeShownSheet();
    };
  }, [storeShownSheet]);

  const chooseSheet = (name: string) => {
    storeShownSheet();
    setActiveSheet(name);
    showSheet(sharedData, name);
  };

  const chooseFile = (path: string) => {
    // App writes the snapshot back as well; both hold the same content.
    storeShownSheet();
    setFileChoice(path);
    onFileSelect(path);
  };

  const onCellDown = useCallback((row: number, col: number) => {
    setCurrent({ row, col });
    setSelection({ startRow: row, startCol: col, endRow: row, endCol: col });
    selecting.current = true;
  }, []);

  const onCellEnter = useCallback((row: number, col: number) => {
    if (!selecting.current) return;
    setSelection((s) => (s ? { ...s, endRow: row, endCol: col } : s));
  }, []);

  const onSort = useCallback(
    (col: number) => {
      const direction = nextSortDirection(sort, col);
      const sorted = sortRows(grid.tableData, grid.cellStyles, col, direction);
      setGrid({ columns: grid.columns, ...sorted, untouched: false });
      setSort({ key: col, direction });
      addLog(T.sortedAction, T.sortedDetails(activeSheet, cellText(grid.columns[col]), direction));
    },
    [sort, grid, activeSheet, addLog],
  );

  const rowCount = grid.tableData.length;
  const visible = useMemo(() => visibleRowIndices(grid.tableData, filter), [grid.tableData, filter]);
  const pageRows = useMemo(() => pageSlice(visible, page), [visible, page]);
  const options = useMemo(() => fileOptions(sharedData.fileName, sharedData.filePath, importedFiles), [sharedData, importedFiles]);
  const currentValue: CellValue | undefined = current.row < 0 ? grid.columns[current.col] : grid.tableData[current.row]?.[current.col];

  return (
    <div className="flex h-full min-h-0 flex-1 flex-col bg-white dark:bg-gray-900" data-testid="preview-screen">
      <TopBar
        fileChoice={fileChoice}
        fileOptions={options}
        onFileChoice={chooseFile}
        filter={filter}
        onFilter={setFilter}
        editMode={editMode}
        onEditMode={setEditMode}
      />
      <PagerBar
        totalRows={rowCount}
        label={pageLabel(page, rowCount)}
        canPrev={page > 1}
        canNext={hasNextPage(page, rowCount)}
        onPrev={() => setPage(prevPage(page))}
        onNext={() => setPage(nextPage(page, rowCount))}
      />
      <FormulaBar address={cellAddress(current.row, current.col)} text={cellText(currentValue)} />
      <GridTable
        columns={grid.columns}
        tableData={grid.tableData}
        cellStyles={grid.cellStyles}
        pageRows={pageRows}
        zoom={zoom}
        current={current}
        selection={selection}
        sort={sort}
        onCellDown={onCellDown}
        onCellEnter={onCellEnter}
        onSort={onSort}
      />
      <PreviewFooter
        sheets={sharedData.sheets}
        activeSheet={activeSheet}
        onSheet={chooseSheet}
        rows={rowCount}
        columns={grid.columns.length}
        zoomLabel={zoomLabel(zoom)}
        onZoomOut={() => setZoom(zoomOut(zoom))}
        onZoomIn={() => setZoom(zoomIn(zoom))}
      />
    </div>
  );
});

export default DataPreviewScreen;
export { DataPreviewScreen };
