// The footer's screen moves and the log lines they write.
import type { ScreenId } from '../types';

export interface ScreenMove {
  to: ScreenId;
  details: string;
}

export const NAVIGATION = 'Navigation';

/** The screen shown for a stored value: anything unknown shows File Import. */
export function shownScreen(screen: string): ScreenId {
  return screen === 'preview' || screen === 'export' ? screen : 'import';
}

/** "Back": none on File Import. */
export function backMove(screen: ScreenId): ScreenMove | null {
  if (screen === 'preview') return { to: 'import', details: 'Moved back to File Import screen' };
  if (screen === 'export') return { to: 'preview', details: 'Moved back to Data Preview screen' };
  return null;
}

/** "Next": none on Export Settings, where the button saves instead. */
export function nextMove(screen: ScreenId): ScreenMove | null {
  if (screen === 'import') return { to: 'preview', details: 'Moved to Data Preview screen' };
  if (screen === 'preview') return { to: 'export', details: 'Moved to Export Settings screen' };
  return null;
}

export function nextLabel(screen: ScreenId): 'Next' | 'Save' {
  return screen === 'export' ? 'Save' : 'Next';
}
