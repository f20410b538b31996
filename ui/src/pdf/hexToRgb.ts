// "#rrggbb" (or "rrggbb") to three integers 0..255; anything else gives nothing.

export function hexToRgb(color: string | null | undefined): [number, number, number] | undefined {
  if (!color || color === 'transparent') return undefined;
  const hex = color.startsWith('#') ? color.slice(1) : color;
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return undefined;
  return [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4, 6), 16)];
}
