// Grid zoom between 50 % and 200 % in steps of 10 %.

export const MIN_ZOOM = 0.5;
export const MAX_ZOOM = 2;

// Rounded to one decimal so repeated steps do not drift (0.1 is not exact in binary).
const step = (z: number) => Math.round(z * 10) / 10;

export const zoomOut = (factor: number) => Math.max(MIN_ZOOM, step(factor - 0.1));
export const zoomIn = (factor: number) => Math.min(MAX_ZOOM, step(factor + 0.1));
export const zoomLabel = (factor: number) => `${Math.round(factor * 100)}%`;
