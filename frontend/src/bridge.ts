// The one module through which the pages reach the service (docs/bridge.md).
//
// The host announces itself before any page script runs:
//   window.__HOURBEACON__ = { host: "desktop", platform: "linux" }  GTK app (WebKit script messages)
//   window.__HOURBEACON__ = { host: "devhost", platform: "linux" }  development host (HTTP + SSE)
//   absent                                                          preview mode (in-memory data layer)
// On a native Wayland display the GTK app adds `keepAbove: false`: no window there can ask to
// stay on top of the others.
//
// `desktop` and `devhost` are both "desktop mode" for the pages: a real
// service answers. Preview mode has no transport at all; the client data layer
// (src/api/client.ts) answers from memory instead.

export type HostKind = "desktop" | "devhost" | "preview";

export interface HostAnnouncement {
  host?: string;
  platform?: string;
  keepAbove?: boolean;
}

/** True when the host said that its desktop keeps no window on top of the others. */
export function keepAboveRefused(win: Window | undefined = globalThis.window): boolean {
  return win?.__HOURBEACON__?.keepAbove === false;
}

/** The events the service sends: a timer change, and a recorded or answered away span. */
export type BridgeEvent = "timer:changed" | "timer:away" | "sync:changed";

export interface Bridge {
  readonly host: HostKind;
  /** Calls a service method with positional JSON arguments. Rejects with an
   *  Error whose message is exactly the service's error text. */
  call<T = unknown>(method: string, args?: unknown[]): Promise<T>;
  /** Subscribes to a service event; returns the unsubscribe function. */
  on(event: BridgeEvent, handler: () => void): () => void;
  /** Asks the desktop shell to start moving the frameless floating window
   *  (desktop host only; a no-op elsewhere). */
  startWindowDrag(): void;
}

interface WebKitHandler {
  postMessage(message: unknown): Promise<unknown> | unknown;
}

declare global {
  interface Window {
    __HOURBEACON__?: HostAnnouncement;
    webkit?: { messageHandlers?: Record<string, WebKitHandler | undefined> };
  }
}

/** Reads the host's announcement; no announcement (or an unknown host) means preview. */
export function detectHost(win: Window | undefined = globalThis.window): HostKind {
  const host = win?.__HOURBEACON__?.host;
  if (host === "desktop" || host === "devhost") return host;
  return "preview";
}

/** The kind of a failed call, as the service names it ("invalid", "conflict", "notFound",
 *  "cancelled", "internal"); pages decide what a failure means from it, never from the text. */
export type ErrorKind = "invalid" | "conflict" | "notFound" | "cancelled" | "internal";

/** A failed call: the service text as `message`, its kind when the host sent one, and the
 *  JSON key of the one field it is about ("name", "endedAt", …) when there is one. */
export interface ServiceError extends Error {
  kind?: ErrorKind;
  field?: string;
}

/** An Error with the service's text and, when known, its kind and field. */
export function serviceError(message: string, kind?: unknown, field?: unknown): ServiceError {
  const error: ServiceError = new Error(message);
  if (typeof kind === "string" && kind) error.kind = kind as ErrorKind;
  if (typeof field === "string" && field) error.field = field;
  return error;
}

/** The kind a failure carries; undefined for anything else (preview mode, a failed transport). */
export function errorKind(error: unknown): ErrorKind | undefined {
  if (error && typeof error === "object" && "kind" in error) {
    const kind = (error as { kind: unknown }).kind;
    if (typeof kind === "string" && kind) return kind as ErrorKind;
  }
  return undefined;
}

/** The field a failure is about (a record's JSON key); undefined when it names none. */
export function errorField(error: unknown): string | undefined {
  if (error && typeof error === "object" && "field" in error) {
    const field = (error as { field: unknown }).field;
    if (typeof field === "string" && field) return field;
  }
  return undefined;
}

/** Turns whatever a transport rejected with into an Error carrying the service text (and kind). */
export function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string") return new Error(reason);
  if (reason && typeof reason === "object" && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") {
      const { kind, field } = reason as { kind?: unknown; field?: unknown };
      return serviceError(message, kind, field);
    }
  }
  return new Error(reason === undefined || reason === null ? "" : String(reason));
}

/** Desktop transport: WebKit script message `rpc` with a reply; events are window CustomEvents. */
export function createDesktopBridge(win: Window = window): Bridge {
  return {
    host: "desktop",
    async call<T>(method: string, args: unknown[] = []): Promise<T> {
      const handler = win.webkit?.messageHandlers?.rpc;
      if (!handler) throw new Error("The desktop bridge is not available.");
      try {
        const value = await handler.postMessage({ method, args });
        return (value === undefined ? null : value) as T;
      } catch (reason) {
        throw toError(reason);
      }
    },
    on(event, handler) {
      const listener = () => handler();
      win.addEventListener(event, listener);
      return () => win.removeEventListener(event, listener);
    },
    startWindowDrag() {
      try {
        void win.webkit?.messageHandlers?.drag?.postMessage(null);
      } catch {
        // dragging is a convenience; a missing handler changes nothing
      }
    },
  };
}

interface DevhostReply {
  ok?: boolean;
  value?: unknown;
  error?: string;
  kind?: string;
  field?: string;
}

/** Development-host transport: POST /bridge/call and the SSE stream GET /bridge/events. */
export function createDevhostBridge(
  fetchImpl: typeof fetch = (...a) => fetch(...a),
  makeEventSource: (url: string) => EventSource = (url) => new EventSource(url),
): Bridge {
  let source: EventSource | null = null;
  const listeners = new Map<BridgeEvent, Set<() => void>>();

  const listenersOf = (event: BridgeEvent) => {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    if (!source) source = makeEventSource("/bridge/events");
    if (!registered.has(event)) {
      registered.add(event);
      source.addEventListener(event, () => {
        for (const fn of [...(listeners.get(event) ?? [])]) fn();
      });
    }
    return set;
  };
  const registered = new Set<BridgeEvent>();

  return {
    host: "devhost",
    async call<T>(method: string, args: unknown[] = []): Promise<T> {
      let response: Response;
      try {
        response = await fetchImpl("/bridge/call", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ method, args }),
        });
      } catch (reason) {
        throw toError(reason);
      }
      let reply: DevhostReply;
      try {
        reply = (await response.json()) as DevhostReply;
      } catch {
        throw new Error(`bridge call ${method}: HTTP ${response.status}`);
      }
      if (reply && reply.ok === true) return (reply.value === undefined ? null : reply.value) as T;
      throw serviceError(reply?.error ?? `bridge call ${method}: HTTP ${response.status}`, reply?.kind, reply?.field);
    },
    on(event, handler) {
      const set = listenersOf(event);
      const fn = () => handler();
      set.add(fn);
      return () => {
        set.delete(fn);
        const anyLeft = [...listeners.values()].some((s) => s.size > 0);
        if (!anyLeft && source) {
          source.close();
          source = null;
          registered.clear();
          listeners.clear();
        }
      };
    },
    startWindowDrag() {},
  };
}

let current: Bridge | null | undefined;

/** The page's bridge, or null in preview mode (no service). */
export function getBridge(): Bridge | null {
  if (current === undefined) {
    const host = detectHost();
    current =
      host === "desktop" ? createDesktopBridge() : host === "devhost" ? createDevhostBridge() : null;
  }
  return current;
}
