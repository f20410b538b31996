// Shown over the import screen while something is dragged over the window: a blue tint over a
// blurred queue, or, where the engine draws no blur, a tint nearly opaque, so that the queue's
// rows do not show through the texts.
import { importTexts } from './texts';

export default function DropOverlay() {
  return (
    <div
      data-testid="drop-overlay"
      className="pointer-events-none absolute inset-2 z-40 flex flex-col items-center justify-center rounded-xl border-2 border-dashed border-blue-500 bg-blue-500/10 backdrop-blur-sm without-backdrop-blur:bg-blue-50/97 dark:without-backdrop-blur:bg-blue-950/97"
    >
      <img src="/upload.svg" alt="" width={64} height={64} className="h-16 w-16" />
      <h3 className="mt-3 text-lg font-bold text-blue-700 dark:text-blue-300">{importTexts.dropHeading}</h3>
      <p className="mt-1 text-sm text-blue-600/80 dark:text-blue-300/80">{importTexts.dropSub}</p>
    </div>
  );
}
