// Data Preview screen: one sheet of the shown file as a grid with paging, filter, stable
// sorting, selection, zoom, sheet tabs and a file selector; in edit mode cells are edited in
// place or in the formula bar, restyled by the toolbar, and rows and columns inserted and
// deleted from the context menu. Formula cells show their results from the screen's formula
// engine. The grid's changes are stored back into the sheet whenever it stops showing it;
// App reads the grid through getData.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useMemo, useRef, useState } from 'react';
import type { AddLog, CellValue, DataPreviewHandle, GridSnapshot, ImportedFile, OnFileSelect, SharedData, SheetData } from '../types';
import { cellAddress } from './columnNames';
import { cellText } from './cellText';
import { closedConfirm, closedMenu, ContextMenu, DeleteConfirm, type ContextMenuState, type DeleteConfirmState } from './editing/ContextMenu';
import { copyText, deleteColumnAt, deleteRowAt, editCell, insertColumnAt, insertRowAt, rangeOf, renameColumn } from './editing/editRules';
import { visibleRowIndices } from './filter';
import { FormulaBar } from './formulas/FormulaBar';
import { FormulaEngine } from './formulas/formulaEngine';
import { analyzeFormula, type FormulaRefRange } from './formulas/formulaText';
import { GridTable } from './GridTable';
import { hasNextPage, nextPage, pageLabel, pageSlice, prevPage } from './paging';
import { PagerBar, PreviewFooter, TopBar } from './PreviewBars';
import { applyStylePatch, type StylePatch } from './styling/stylePatch';
import { INITIAL_BORDER_COLOUR, StyleToolbar } from './styling/StyleToolbar';
import type { CellPosition, SelectionRange } from './selection';
import { fileOptions, gridSheetOf, rowsHeldBack, storeGridSheet, type GridSheet } from './sheetView';
import { nextSortDirection, sortGrid, type SortState } from './sort';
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
  const [menu, setMenu] = useState<ContextMenuState>(closedMenu);
  const [confirm, setConfirm] = useState<DeleteConfirmState>(closedConfirm);
  const [highlights, setHighlights] = useState<FormulaRefRange[]>([]);
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [suggestionIndex, setSuggestionIndex] = useState(0);
  const [borderColour, setBorderColour] = useState(INITIAL_BORDER_COLOUR);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // The formula engine of this showing: refilled whole for each new sheets list, and for the
  // active sheet whenever the grid's data changes. Kept in step during rendering, so that the
  // first drawing already shows formula results.
  const engineRef = useRef<{ engine: FormulaEngine; sheets: SheetData[]; columns?: CellValue[]; rows?: CellValue[][]; sheet?: string } | null>(null);
  engineRef.current ??= { engine: new FormulaEngine(), sheets: [] };
  const fe = engineRef.current;
  if (fe.sheets !== sharedData.sheets) {
    // The grid still shows the previous file in this drawing (the new file's first sheet is
    // put into it right after), so it must not overwrite a same-named sheet of the new file.
    fe.engine.loadSheets(sharedData.sheets);
    Object.assign(fe, { sheets: sharedData.sheets, columns: grid.columns, rows: grid.tableData, sheet: activeSheet });
  } else if (fe.columns !== grid.columns || fe.rows !== grid.tableData || fe.sheet !== activeSheet) {
    fe.engine.updateSheet(activeSheet, grid.columns, grid.tableData);
    Object.assign(fe, { columns: grid.columns, rows: grid.tableData, sheet: activeSheet });
  }
  // The engine goes with the screen (no explicit destroy: a remount in development keeps using it).
  useEffect(() => () => clearTimeout(clearTimer.current), []);
  const display = useCallback(
    (row: number, col: number, value: CellValue | undefined) => fe.engine.display(activeSheet, value, row, col),
    // A new function for each change of the data, so that every row shows fresh results.
    [fe, activeSheet, grid.columns, grid.tableData, sharedData.sheets],
  );

  // Latest values for getData and for storing the sheet when the screen goes away.
  const latest = useRef({ sharedData, activeSheet, grid });
  latest.current = { sharedData, activeSheet, grid };

  /** The grid as a snapshot; an untouched grid gives the sheet's own content (never the placeholders). */
  const snapshot = useCallback((): GridSnapshot => {
    const { sharedData: data, activeSheet: name, grid: g } = latest.current;
    const sheet = findSheet(data, name);
    if (g.untouched && sheet) {
      return { columns: sheet.columns ?? [], tableData: sheet.data ?? [], cellStyles: sheet.styles ?? [], activeSheet: name, provenance: sheet.provenance };
    }
    return { columns: g.columns, tableData: g.tableData, cellStyles: g.cellStyles, activeSheet: name, provenance: g.provenance };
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

  // An edit being typed belongs to the sheet it was started on: it is committed there
  // (its editor loses the focus) before another sheet or file is shown.
  const rootRef = useRef<HTMLDivElement>(null);
  const endEdit = () => {
    const active = document.activeElement;
    if (active instanceof HTMLElement && active.hasAttribute('data-editable') && rootRef.current?.contains(active)) active.blur();
  };

  const chooseSheet = (name: string) => {
    endEdit();
    storeShownSheet();
    setActiveSheet(name);
    showSheet(sharedData, name);
  };

  const chooseFile = (path: string): boolean => {
    if (path === sharedData.filePath) return true;
    // App writes the snapshot back as well; both hold the same content.
    endEdit();
    storeShownSheet();
    return onFileSelect(path);
  };

  const analyze = useCallback((text: string) => {
    const names = text.startsWith('=') ? engineRef.current?.engine.functionNames() ?? [] : [];
    const result = analyzeFormula(text, names);
    setHighlights(result.highlights);
    setSuggestions(result.suggestions);
    setSuggestionIndex(0);
  }, []);

  const changeGrid = useCallback((next: GridSheet) => {
    const g = { ...next, untouched: false };
    latest.current = { ...latest.current, grid: g };
    setGrid(g);
  }, []);

  /** Stores a typed text in a data cell and logs the change; unchanged texts and rows that are gone do nothing. */
  const commitCellEdit = useCallback(
    (row: number, col: number, text: string) => {
      const { grid: g, activeSheet: name } = latest.current;
      const result = editCell(g.tableData, row, col, text);
      if (!result) return;
      changeGrid({ ...g, tableData: result.tableData });
      addLog(T.cellEditedAction, T.cellEditedDetails(name, row + 1, cellText(g.columns[col]), result.oldText, text));
    },
    [addLog, changeGrid],
  );

  const renameHeader = useCallback(
    (col: number, name: string) => {
      const g = latest.current.grid;
      const columns = renameColumn(g.columns, col, name);
      if (columns) changeGrid({ ...g, columns });
    },
    [changeGrid],
  );

  const onCommit = useCallback(
    (row: number, col: number, text: string) => {
      if (row < 0) {
        renameHeader(col, text);
      } else {
        commitCellEdit(row, col, text);
        setHighlights([]);
      }
    },
    [renameHeader, commitCellEdit],
  );

  const storedText = (row: number, col: number) => {
    const g = latest.current.grid;
    return cellText(row < 0 ? g.columns[col] : g.tableData[row]?.[col]);
  };

  const onCellFocus = useCallback(
    (row: number, col: number) => {
      const text = storedText(row, col);
      if (text.startsWith('=')) analyze(text);
    },
    [analyze],
  );

  const onCellDown = useCallback(
    (row: number, col: number) => {
      setCurrent({ row, col });
      setSelection({ startRow: row, startCol: col, endRow: row, endCol: col });
      selecting.current = true;
      analyze(storedText(row, col));
    },
    [analyze],
  );

  const onContextMenu = useCallback((row: number, col: number, e: React.MouseEvent) => {
    e.preventDefault();
    setMenu({ visible: true, x: e.clientX, y: e.clientY, rowIndex: row, colIndex: col });
  }, []);

  // A click anywhere outside the menu closes it (the menu stops its own clicks).
  useEffect(() => {
    const close = () => setMenu((m) => (m.visible ? { ...m, visible: false } : m));
    window.addEventListener('click', close);
    return () => window.removeEventListener('click', close);
  }, []);
  const closeMenu = () => setMenu((m) => ({ ...m, visible: false }));

  const copySelection = () => {
    const text = copyText(grid.tableData, rangeOf(selection, current));
    try {
      navigator.clipboard?.writeText(text).catch(() => undefined);
    } catch {
      // A clipboard that the platform refuses is ignored.
    }
    closeMenu();
  };

  const insertRow = (side: 'above' | 'below') => {
    if (menu.rowIndex < 0) return;
    changeGrid(insertRowAt(grid, side === 'above' ? menu.rowIndex : menu.rowIndex + 1));
    closeMenu();
  };

  const insertColumn = (side: 'left' | 'right') => {
    const at = side === 'left' ? menu.colIndex : menu.colIndex + 1;
    changeGrid(insertColumnAt(grid, at, T.newColumn));
    // The sort mark stays with its column.
    setSort((s) => (s && s.key >= at ? { ...s, key: s.key + 1 } : s));
    closeMenu();
  };

  const askDelete = (type: 'row' | 'col') => {
    setConfirm({ visible: true, type });
    closeMenu();
  };

  const deleteRowOrColumn = () => {
    const next = confirm.type === 'row' ? deleteRowAt(grid, menu.rowIndex) : deleteColumnAt(grid, menu.colIndex);
    if (next !== grid) changeGrid(next);
    if (confirm.type === 'col' && next !== grid) {
      const col = menu.colIndex;
      setSort((s) => (!s || s.key < col ? s : s.key === col ? null : { ...s, key: s.key - 1 }));
    }
    setConfirm(closedConfirm);
  };

  const onStylePatch = (patch: StylePatch) => {
    const g = latest.current.grid;
    changeGrid({ ...g, cellStyles: applyStylePatch(g.cellStyles, rangeOf(selection, current), patch, borderColour) });
  };

  const onFormulaText = (text: string) => {
    if (current.row < 0) renameHeader(current.col, text);
    else commitCellEdit(current.row, current.col, text);
    analyze(text);
  };

  const applySuggestion = (name: string) => {
    const text = `=${name}(`;
    if (current.row < 0) renameHeader(current.col, text);
    else commitCellEdit(current.row, current.col, text);
    setSuggestions([]);
  };

  const onFormulaFocus = () => {
    clearTimeout(clearTimer.current);
    analyze(storedText(current.row, current.col));
  };

  // Cleared a little later, so that a click on a suggestion still lands.
  const onFormulaBlur = () => {
    clearTimeout(clearTimer.current);
    clearTimer.current = setTimeout(() => {
      setHighlights([]);
      setSuggestions([]);
    }, 200);
  };

  const onCellEnter = useCallback((row: number, col: number) => {
    if (!selecting.current) return;
    setSelection((s) => (s ? { ...s, endRow: row, endCol: col } : s));
  }, []);

  const onSort = useCallback(
    (col: number) => {
      const direction = nextSortDirection(sort, col);
      setGrid({ ...sortGrid(grid, col, direction), untouched: false });
      setSort({ key: col, direction });
      addLog(T.sortedAction, T.sortedDetails(activeSheet, cellText(grid.columns[col]), direction));
    },
    [sort, grid, activeSheet, addLog],
  );

  const rowCount = grid.tableData.length;
  // A sheet the loader cut: the grid's rows followed by the file's rows past them.
  const shownSheet = findSheet(sharedData, activeSheet);
  const heldBack = shownSheet ? rowsHeldBack(shownSheet) : 0;
  const visible = useMemo(() => visibleRowIndices(grid.tableData, filter), [grid.tableData, filter]);
  const pageRows = useMemo(() => pageSlice(visible, page), [visible, page]);
  const options = useMemo(() => fileOptions(sharedData.fileName, sharedData.filePath, importedFiles), [sharedData, importedFiles]);
  const currentValue: CellValue | undefined = current.row < 0 ? grid.columns[current.col] : grid.tableData[current.row]?.[current.col];
  const currentStyle = grid.cellStyles[current.row + 1]?.[current.col] ?? {};

  return (
    <div ref={rootRef} className="relative flex h-full min-h-0 flex-1 flex-col bg-white dark:bg-gray-900" data-testid="preview-screen">
      <TopBar
        // The selector names the shown file: a file with nothing to show yet is not taken.
        fileChoice={sharedData.filePath}
        fileOptions={options}
        onFileChoice={chooseFile}
        filter={filter}
        onFilter={setFilter}
        editMode={editMode}
        onEditMode={setEditMode}
      />
      <PagerBar
        totalRows={rowCount}
        sheetRows={heldBack > 0 ? rowCount + heldBack : null}
        label={pageLabel(page, rowCount)}
        canPrev={page > 1}
        canNext={hasNextPage(page, rowCount)}
        onPrev={() => setPage(prevPage(page))}
        onNext={() => setPage(nextPage(page, rowCount))}
      />
      <FormulaBar
        address={cellAddress(current.row, current.col)}
        text={cellText(currentValue)}
        editMode={editMode}
        suggestions={suggestions}
        highlighted={suggestionIndex}
        onText={onFormulaText}
        onFocus={onFormulaFocus}
        onBlur={onFormulaBlur}
        onHighlight={setSuggestionIndex}
        onApply={applySuggestion}
        onCloseSuggestions={() => setSuggestions([])}
      />
      {/* The style toolbar stands beside the grid, so it covers none of its cells. */}
      <div className="flex min-h-0 flex-1">
        <GridTable
          // Each shown sheet gets editors of its own, so none carries an edit into another sheet.
          key={`${sharedData.filePath}\u0000${activeSheet}`}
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
          editMode={editMode}
          display={display}
          highlights={highlights}
          onCommit={onCommit}
          onCellFocus={onCellFocus}
          onContextMenu={onContextMenu}
        />
        {editMode && <StyleToolbar current={currentStyle} borderColour={borderColour} onBorderColour={setBorderColour} onPatch={onStylePatch} />}
      </div>
      <ContextMenu state={menu} editMode={editMode} onCopy={copySelection} onInsertRow={insertRow} onInsertColumn={insertColumn} onDelete={askDelete} />
      <DeleteConfirm state={confirm} onCancel={() => setConfirm(closedConfirm)} onDelete={deleteRowOrColumn} />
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
