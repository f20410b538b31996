import { describe, expect, it } from 'vitest';
import { holdSubscription } from './subscription';

function deferred() {
  let resolve!: (stop: () => void) => void;
  const promise = new Promise<() => void>((r) => { resolve = r; });
  return { promise, resolve };
}

describe('holdSubscription', () => {
  it('stops a registration that completes after its owner has gone', async () => {
    const registration = deferred();
    let stopped = 0;
    const stop = holdSubscription(registration.promise, 'x');
    stop();
    registration.resolve(() => { stopped++; });
    await registration.promise;
    await Promise.resolve();
    expect(stopped).toBe(1);
  });

  it('stops a completed registration once, however often it is asked', async () => {
    const registration = deferred();
    let stopped = 0;
    const stop = holdSubscription(registration.promise, 'x');
    registration.resolve(() => { stopped++; });
    await registration.promise;
    await Promise.resolve();
    expect(stopped).toBe(0);
    stop();
    stop();
    expect(stopped).toBe(1);
  });
});
