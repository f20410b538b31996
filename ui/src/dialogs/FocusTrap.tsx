// A layer that holds the keyboard focus while it is shown: it takes the focus when it
// appears (the element marked data-autofocus, else its first control), Tab and Shift+Tab
// cycle through its own controls, focus that lands outside is brought back, and no key
// pressed inside reaches the screen behind it. Layers shown over each other keep a stack:
// the newest holds the focus, and when it goes the focus returns to where it was before.
import { useEffect, useRef, type HTMLAttributes, type KeyboardEvent } from 'react';

const CONTROLS =
  'button:not([disabled]), a[href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex], [contenteditable="true"]';

const shownLayers: HTMLElement[] = [];

/** The layer's controls that Tab can reach, in document order. */
function controlsOf(layer: HTMLElement): HTMLElement[] {
  return Array.from(layer.querySelectorAll<HTMLElement>(CONTROLS)).filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);
}

function initialFocus(layer: HTMLElement): HTMLElement {
  return layer.querySelector<HTMLElement>('[data-autofocus]') ?? controlsOf(layer)[0] ?? layer;
}

export default function FocusTrap({ children, onKeyDown, ...rest }: HTMLAttributes<HTMLDivElement>) {
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const layer = ref.current;
    if (!layer) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    shownLayers.push(layer);
    initialFocus(layer).focus();
    const keepInside = (event: FocusEvent) => {
      if (shownLayers[shownLayers.length - 1] !== layer) return;
      if (event.target instanceof Node && layer.contains(event.target)) return;
      initialFocus(layer).focus();
    };
    document.addEventListener('focusin', keepInside);
    return () => {
      document.removeEventListener('focusin', keepInside);
      shownLayers.splice(shownLayers.indexOf(layer), 1);
      const below = shownLayers[shownLayers.length - 1];
      if (before && before.isConnected && (!below || below.contains(before))) before.focus();
      else if (below) initialFocus(below).focus();
    };
  }, []);

  const keyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    event.stopPropagation();
    if (event.key !== 'Tab' || !ref.current) return;
    event.preventDefault();
    const controls = controlsOf(ref.current);
    if (controls.length === 0) return ref.current.focus();
    const at = controls.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : (at < 0 || at === controls.length - 1 ? 0 : at + 1);
    controls[next].focus();
  };

  return (
    <div ref={ref} tabIndex={-1} onKeyDown={keyDown} {...rest}>
      {children}
    </div>
  );
}
