// The page's side of the desktop bridge: injected by the desktop app into the top frame of its
// pages, in the page's own script world. It gives the pages `window.webkit.messageHandlers`
// with `rpc` (a call answered by a promise) and `drag`, and passes each message to the relay
// (relay.ts) through events of the shared document. A refused call rejects with an Error whose
// message is the service's text, carrying the kind and the field the service named.
// Compiled on its own at build time and embedded in the app (src/gtkhost/CMakeLists.txt).

(() => {
  interface Reply {
    id?: unknown;
    ok?: unknown;
    value?: unknown;
    kind?: unknown;
    field?: unknown;
  }
  interface Waiting {
    resolve(value: unknown): void;
    reject(error: Error): void;
  }

  if (window.top !== window) return;
  let next = 0;
  const waiting = new Map<unknown, Waiting>();
  document.addEventListener("hourbeacon:rpc-reply", (event) => {
    let reply: Reply | null;
    try {
      reply = JSON.parse(String((event as CustomEvent<unknown>).detail));
    } catch {
      return;
    }
    const call = reply && waiting.get(reply.id);
    if (!reply || !call) return;
    waiting.delete(reply.id);
    if (reply.ok) {
      call.resolve(reply.value);
    } else {
      const error: Error & { kind?: string; field?: string } = new Error(reply.value as string);
      if (typeof reply.kind === "string") error.kind = reply.kind;
      if (typeof reply.field === "string") error.field = reply.field;
      call.reject(error);
    }
  });
  const rpc = Object.freeze({
    postMessage(message?: unknown) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        const text = JSON.stringify({ id, message: message === undefined ? null : message });
        waiting.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent("hourbeacon:rpc", { detail: text }));
      });
    },
  });
  const drag = Object.freeze({
    postMessage() {
      document.dispatchEvent(new CustomEvent("hourbeacon:drag"));
    },
  });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ rpc, drag }) }),
  });
})();
