// Keeps a listener registration for as long as its owner lives: the returned
// function stops it, and a registration that completes after that is stopped at once.
export function holdSubscription(registration: Promise<() => void>, what: string): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  registration
    .then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    })
    .catch((failure) => console.error(`Failed to listen to ${what}:`, failure));
  return () => {
    stopped = true;
    unlisten?.();
    unlisten = null;
  };
}
