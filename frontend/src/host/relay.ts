// The relay: injected by the desktop app into the top frame of its own pages, in a script world
// of its own that no page script can enter (a frame of the page, sandboxed or same-origin,
// never reaches the `rpc` and `drag` handlers held here). It takes each call the page's bridge
// (page-bridge.ts) sends through an event of the shared document to the host, and hands back
// the host's reply envelope unwrapped: {ok: true, value} or {ok: false, error, kind, field}.
// Compiled on its own at build time and embedded in the app (src/gtkhost/CMakeLists.txt).

(() => {
  interface Handler {
    postMessage(message: unknown): unknown;
  }
  interface Envelope {
    ok?: unknown;
    value?: unknown;
    error?: unknown;
    kind?: unknown;
    field?: unknown;
  }

  if (window.top !== window || location.protocol !== "app:" || location.host !== "localhost") return;
  const handlers = (window as unknown as { webkit: { messageHandlers: Record<"rpc" | "drag", Handler> } }).webkit
    .messageHandlers;
  const rpc = handlers.rpc;
  const drag = handlers.drag;
  const answer = (id: number, ok: boolean, value: unknown, kind?: unknown, field?: unknown) =>
    document.dispatchEvent(
      new CustomEvent("hourbeacon:rpc-reply", { detail: JSON.stringify({ id, ok, value, kind, field }) }),
    );
  document.addEventListener("hourbeacon:rpc", (event) => {
    let call: { id?: unknown; message?: unknown } | null;
    try {
      call = JSON.parse(String((event as CustomEvent<unknown>).detail));
    } catch {
      return;
    }
    if (!call || typeof call.id !== "number") return;
    const id = call.id;
    (rpc.postMessage(call.message) as Promise<Envelope | null | undefined>).then(
      (reply) =>
        reply && reply.ok === true
          ? answer(id, true, reply.value === undefined ? null : reply.value)
          : answer(id, false, String(reply && reply.error), reply && reply.kind, reply && reply.field),
      (error: unknown) =>
        answer(
          id,
          false,
          String(error && (error as { message?: unknown }).message !== undefined ? (error as { message: unknown }).message : error),
        ),
    );
  });
  document.addEventListener("hourbeacon:drag", () => drag.postMessage(null));
})();
