import { describe, expect, it } from 'vitest';
import { actionColorClass } from './actionColor';
import { makeLogEntry, prependLog, sessionLogText } from './sessionLog';

describe('actionColorClass', () => {
  it.each([
    ['Export Failed', 'text-red-400'],
    ['Import Error', 'text-red-400'],
    ['Export Started', 'text-green-400'],
    ['Export Completed', 'text-green-400'],
    ['Import Completed', 'text-green-400'],
    ['SUCCESS', 'text-green-400'],
    ['Format Selected', 'text-blue-400'],
    ['Cell Edited', 'text-blue-400'],
    ['Navigation', 'text-gray-300'],
    ['Option Toggled', 'text-gray-300'],
    ['Sorted Data', 'text-gray-300'],
    ['', 'text-gray-300'],
    ['Warning: start', 'text-yellow-400'],
    ['Failed to complete', 'text-red-400'],
  ])('%s -> %s', (action, colour) => {
    expect(actionColorClass(action)).toBe(colour);
  });
});

describe('session log', () => {
  it('keeps the newest entry first and saves one line per entry without a final line feed', () => {
    const older = { timestamp: '09:00:01', action: 'Navigation', details: 'Moved to Data Preview screen' };
    const newer = { timestamp: '09:00:05', action: 'Export Failed', details: 'disk full' };
    const log = prependLog(prependLog([], older), newer);
    expect(sessionLogText(log)).toBe(
      '[09:00:05] [EXPORT FAILED] disk full\n[09:00:01] [NAVIGATION] Moved to Data Preview screen',
    );
  });

  it('saves an empty log as an empty text and keeps details as they are', () => {
    expect(sessionLogText([])).toBe('');
    expect(sessionLogText([{ timestamp: 't', action: 'a', details: '<b>x</b> [y]' }])).toBe('[t] [A] <b>x</b> [y]');
  });

  it('stamps an entry with the local time of day including seconds', () => {
    const entry = makeLogEntry('Navigation', 'd', new Date(2026, 0, 2, 13, 4, 5));
    expect(entry.action).toBe('Navigation');
    expect(entry.details).toBe('d');
    expect(entry.timestamp).toMatch(/04.*05/);
    expect(entry.timestamp).not.toMatch(/2026/);
  });
});
