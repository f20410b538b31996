// Stands in for the native side in the page's unit tests: the message
// handler the bridge posts its calls to, recording every call and answering
// it as the test says.

/** A call as the bridge sends it. */
export type SentCall = { id: number; cmd: string; args: Record<string, unknown> };
/** How the native side answers a call; null leaves it unanswered. */
export type StandInAnswer = { ok: boolean; value: unknown } | null;

type PageReceiver = { reply: Function; event: Function; eventText: Function };

/** The page's receiving end that the bridge installs, where the native side answers and sends events. */
export const qv = () => (globalThis as unknown as { __qv: PageReceiver }).__qv;

/** Installs the stand-in; returns the list every call is recorded in, in the order sent. */
export function standInForNative(answer: (call: SentCall) => StandInAnswer): SentCall[] {
  const sent: SentCall[] = [];
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      qv: {
        postMessage(message: string) {
          const call = JSON.parse(message) as SentCall;
          sent.push(call);
          const result = answer(call);
          if (result) queueMicrotask(() => qv().reply(call.id, result.ok, result.value));
        },
      },
    },
  };
  return sent;
}
