import { afterEach, describe, expect, it } from 'vitest';
import type { CellValue } from '../../types';
import { FormulaEngine } from './formulaEngine';
import { analyzeFormula, moveSuggestion, parseRangeRef } from './formulaText';

describe('formula engine', () => {
  let engine: FormulaEngine;
  afterEach(() => engine?.destroy());

  // The formula under test is stored in data row 2, column A (grid cell A4).
  const loaded = (formula: string | null = null) => {
    engine = new FormulaEngine();
    engine.loadSheets([
      { name: 'Items', columns: ['Qty', 'Name'], data: [[2, 'a'], ['3', 'b'], [formula, null]] },
      { name: 'Other', columns: ['V'], data: [[10]] },
      { name: 'Empty', columns: ['X'], data: [] },
    ]);
    return engine;
  };

  it.each([
    ['=A2+A3', '5'],
    ['=A1', 'Qty'],
    ['=1/0', ''],
    ['=0.1+0.2', '0.3'],
    ['=1=1', 'true'],
    ['=B4', ''],
    ['=A4', ''],
    ['=Other!A2*2', '20'],
  ])('%s shows %s', (formula, shown) => {
    expect(loaded(formula).display('Items', formula, 2, 0)).toBe(shown);
  });

  it('shows a text that is no formula as it is, and a formula of an unknown sheet as its text', () => {
    const e = loaded();
    expect(e.display('Items', 42, 0, 0)).toBe(42);
    expect(e.display('Nope', '=1+1', 0, 0)).toBe('=1+1');
  });

  it('shows the engine message for an unknown function and a serial number for a date', () => {
    const e = loaded();
    e.updateSheet('Items', ['Qty'], [['=NOSUCHFN(1)'], ['=TODAY()']]);
    const message = e.display('Items', '=NOSUCHFN(1)', 0, 0);
    expect(message).toMatch(/NOSUCHFN/);
    expect(Number(e.display('Items', '=TODAY()', 1, 0))).toBeGreaterThan(40000);
  });

  it('reads the grid content given last for the shown sheet', () => {
    const e = loaded();
    e.updateSheet('Items', ['Qty'], [[7], ['=A2*2']]);
    expect(e.display('Items', '=A2*2', 1, 0)).toBe('14');
    e.loadSheets([{ name: 'Items', columns: ['Q'], data: [[1], ['=A2+1']] }]);
    expect(e.display('Items', '=A2+1', 1, 0)).toBe('2');
    expect(e.display('Other', '=1', 0, 0)).toBe('=1');
  });

  it('computes with an integer held whole (past 2^53) as the number it is', () => {
    const e = loaded();
    e.updateSheet('Items', ['Id'], [[9007199254740993n], [1234567890123456789n], ['=A3>A2'], ['=A2<9007199254740990']]);
    expect(e.display('Items', '=A3>A2', 2, 0)).toBe('true');
    expect(e.display('Items', '=A2<9007199254740990', 3, 0)).toBe('false');
    expect(e.display('Items', 9007199254740993n, 0, 0)).toBe(9007199254740993n);
  });

  it('shows the error text for formulas of a sheet too large for the engine, other sheets still compute', () => {
    engine = new FormulaEngine();
    const big = Array.from({ length: 40_001 }, (_, i): CellValue[] => [i === 0 ? '=1+1' : i]);
    engine.loadSheets([{ name: 'Big', columns: ['N'], data: big }, { name: 'Small', columns: ['N'], data: [['=Big!A1']] }]);
    expect(engine.display('Big', '=1+1', 0, 0)).toBe('#ERROR!');
    expect(engine.display('Small', '=Big!A1', 0, 0)).toBe('');
    engine.updateSheet('Big', ['N'], [['=1+1']]);
    expect(engine.display('Big', '=1+1', 0, 0)).toBe('2');
  });

  it('lists function names in the engine order', () => {
    expect(loaded().functionNames()).toContain('VLOOKUP');
  });
});

describe('formula text', () => {
  it.each([
    ['A2', { minR: 0, maxR: 0, minC: 0, maxC: 0 }],
    ['A1', { minR: -1, maxR: -1, minC: 0, maxC: 0 }],
    ['b3:a1', { minR: -1, maxR: 1, minC: 0, maxC: 1 }],
    ['AB2', { minR: 0, maxR: 0, minC: 27, maxC: 27 }],
  ])('reference %s', (text, range) => {
    expect(parseRangeRef(text)).toEqual(range);
  });

  const names = ['SUM', 'SUMIF', 'SQRT', 'BIN2DEC', 'VLOOKUP', ...Array.from({ length: 12 }, (_, i) => `SUX${i}`)];
  it.each([
    ['=SU', ['SUM', 'SUMIF', ...Array.from({ length: 8 }, (_, i) => `SUX${i}`)]],
    ['=vl', ['VLOOKUP']],
    ['=IF(A1=B', ['BIN2DEC']],
    ['=A1+SU', []],
    ['=', []],
    ['SU', []],
  ])('suggestions for %s', (text, expected) => {
    expect(analyzeFormula(text, names).suggestions).toEqual(expected);
  });

  it('highlights every reference of a formula and none of a plain text', () => {
    expect(analyzeFormula('=SUM(A2:A3)+c5', names).highlights).toEqual([
      { minR: 0, maxR: 1, minC: 0, maxC: 0 },
      { minR: 3, maxR: 3, minC: 2, maxC: 2 },
    ]);
    expect(analyzeFormula('A2', names).highlights).toEqual([]);
  });

  it('wraps the suggestion highlight both ways', () => {
    expect(moveSuggestion(0, -1, 4)).toBe(3);
    expect(moveSuggestion(3, 1, 4)).toBe(0);
  });
});
