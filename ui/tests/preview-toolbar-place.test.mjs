// Where the style toolbar of edit mode stands, in a window of the default size and in a small
// one: beside the grid, covering none of its cells (a right-click at the grid's top-right
// corner opens the context menu) and not the zoom control, every one of its five buttons whole.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { freshDir, writeCsv } from './fixtures.mjs';
import { startSession } from './harness.mjs';
import { importFiles, toPreview } from './preview-steps.mjs';

function overlaps(a, b) {
  return a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;
}

describe('the style toolbar in edit mode', () => {
  const csv = writeCsv(join(freshDir('qv-toolbar-'), 'wide.csv'), [
    ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'],
    ...Array.from({ length: 40 }, (_, i) => Array.from({ length: 8 }, (_, j) => `${i}-${j}`)),
  ]);

  for (const [width, height] of [[900, 600], [480, 320]]) {
    it(`covers neither the grid nor the zoom control at ${width} × ${height}`, async () => {
      const s = await startSession({ viewport: { width, height } });
      try {
        await importFiles(s, [csv]);
        await toPreview(s);
        await s.page.getByTestId('edit-switch').click();
        await s.page.getByTestId('style-toolbar').waitFor();
        const place = await s.page.evaluate(() => {
          const box = (el) => {
            const r = el.getBoundingClientRect();
            return { x: r.x, y: r.y, right: r.right, bottom: r.bottom };
          };
          // Whole and on top: inside the window, and what the pointer meets at its centre and
          // near each of its edges (a round button's corners lie outside it).
          const reachable = (el) => {
            const r = el.getBoundingClientRect();
            const inside = r.x >= 0 && r.y >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
            const cx = r.x + r.width / 2;
            const cy = r.y + r.height / 2;
            const points = [[cx, cy], [r.x + 3, cy], [r.right - 3, cy], [cx, r.y + 3], [cx, r.bottom - 3]];
            return inside && points.every(([x, y]) => el.contains(document.elementFromPoint(x, y)));
          };
          const toolbar = document.querySelector('[data-testid=style-toolbar]');
          const buttons = [...toolbar.querySelectorAll('[data-style-group] > button')];
          const zoom = [document.querySelector('[title="Zoom out"]'), document.querySelector('[data-testid=zoom-label]'), document.querySelector('[title="Zoom in"]')];
          return {
            toolbar: box(toolbar),
            grid: box(document.querySelector('[data-testid=grid-scroll]')),
            buttons: buttons.map(reachable),
            zoom: zoom.map((el) => [box(el), reachable(el)]),
          };
        });
        await s.screenshot(`toolbar-${width}x${height}`);
        assert.deepEqual(place.buttons, [true, true, true, true, true], 'every button whole and on top');
        assert.ok(!overlaps(place.toolbar, place.grid), `toolbar ${JSON.stringify(place.toolbar)} beside grid ${JSON.stringify(place.grid)}`);
        for (const [zoomBox, reachable] of place.zoom) {
          assert.ok(reachable && !overlaps(place.toolbar, zoomBox), `zoom control ${JSON.stringify(zoomBox)} free`);
        }

        // A right-click at the grid's top-right corner (the first data row, by the right edge).
        const row = await s.page.locator('[data-testid=grid] [data-row="0"][data-col="0"]').boundingBox();
        await s.page.mouse.click(place.grid.right - 24, row.y + row.height / 2, { button: 'right' });
        await s.page.getByTestId('context-menu').waitFor();
      } finally {
        await s.close();
      }
    });
  }
});
