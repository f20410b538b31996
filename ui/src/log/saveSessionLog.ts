// Saves the session log as a text file the user picks; failures reach the console only.
import { dialog, fs } from '../bridge';
import type { LogEntry } from '../types';
import { SESSION_LOG_FILE, sessionLogText } from './sessionLog';

export async function saveSessionLog(log: readonly LogEntry[]): Promise<void> {
  try {
    const target = await dialog.save({
      filters: [{ name: 'Text', extensions: ['txt'] }],
      defaultPath: SESSION_LOG_FILE,
    });
    if (!target) return;
    await fs.writeTextFile(target, sessionLogText(log));
  } catch (failure) {
    console.error('Failed to save log file', failure);
  }
}
