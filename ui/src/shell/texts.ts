// Texts and addresses of the application shell.
export const PRODUCT_NAME = 'Quorvix Vantorel';
export const GUIDE_URL = 'https://quorvix.example/vantorel/guide';
export const PRODUCT_URL = 'https://quorvix.example/vantorel';

export const shellTexts = {
  back: 'Back',
  viewLogs: (n: number) => `View Logs (${n})`,
  theme: 'Switch theme',
  help: 'Help',
  about: 'About',
  guide: 'User guide',
  minimize: 'Minimize',
  maximize: 'Maximize',
  close: 'Close',
  openLinkFailed: 'Failed to open link:',
};

/** The page runs on a Mac when the web view's user agent says so. */
export function isMacUserAgent(userAgent: string): boolean {
  return userAgent.includes('Mac');
}
