// Steps shared by the File Import and application-shell page flows.
import { startSession } from './harness.mjs';

/** Runs fn with a fresh session and always closes it. */
export async function withSession(fn, options) {
  const s = await startSession(options);
  try {
    await fn(s);
  } finally {
    await s.close();
  }
}

export function button(s, name) {
  return s.page.getByRole('button', { name, exact: true });
}

/** A button of the footer bar ("Back", "Next", "Save", "View Logs (n)"). */
export function footer(s, name) {
  return s.page.getByRole('contentinfo').getByRole('button', { name, exact: true });
}

/** The import queue as shown: one [name, size, status] per row. */
export async function queueRows(page) {
  return page.$$eval('[data-testid="queue-row"]', (rows) =>
    rows.map((r) => {
      const cells = r.querySelectorAll('td');
      return [cells[0].querySelector('div').textContent, cells[1].textContent, cells[2].textContent];
    }),
  );
}

/**
 * The queue once it has settled into the expected rows (the page redraws a
 * moment after the events that changed it); fails with the rows last seen.
 */
export async function expectQueue(page, expected, timeout = 10000) {
  const { isDeepStrictEqual } = await import('node:util');
  const until = Date.now() + timeout;
  let rows = await queueRows(page);
  while (!isDeepStrictEqual(rows, expected) && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 100));
    rows = await queueRows(page);
  }
  const { deepStrictEqual } = await import('node:assert');
  deepStrictEqual(rows, expected);
}
