// Session-log entries and the text form in which the log is saved.
import type { LogEntry } from '../types';

/** A new entry stamped with the local time of day (hours, minutes, seconds) in the user's locale. */
export function makeLogEntry(action: string, details: string, now: Date = new Date()): LogEntry {
  return {
    timestamp: now.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' }),
    action,
    details,
  };
}

/** Puts the entry first: the log is kept newest first. */
export function prependLog(log: readonly LogEntry[], entry: LogEntry): LogEntry[] {
  return [entry, ...log];
}

/** One line per entry in the log's order, "[time] [ACTION] details", joined by line feeds. */
export function sessionLogText(log: readonly LogEntry[]): string {
  return log.map((e) => `[${e.timestamp}] [${e.action.toUpperCase()}] ${e.details}`).join('\n');
}

export const SESSION_LOG_FILE = 'session_log.txt';
