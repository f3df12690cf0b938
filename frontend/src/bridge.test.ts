import { afterEach, describe, expect, it, vi } from "vitest";
import { createDesktopBridge, createDevhostBridge, detectHost, errorField, errorKind } from "./bridge";

afterEach(() => {
  delete window.__HOURBEACON__;
  delete window.webkit;
});

describe("host detection", () => {
  it("reads the announcement; none means preview", () => {
    expect(detectHost(window)).toBe("preview");
    window.__HOURBEACON__ = { host: "desktop", platform: "linux" };
    expect(detectHost(window)).toBe("desktop");
    window.__HOURBEACON__ = { host: "devhost", platform: "linux" };
    expect(detectHost(window)).toBe("devhost");
    window.__HOURBEACON__ = { host: "something else" };
    expect(detectHost(window)).toBe("preview");
  });
});

describe("desktop transport", () => {
  it("posts {method, args} to the rpc handler and resolves with its reply", async () => {
    const postMessage = vi.fn().mockResolvedValue({ currency: "USD", globalRateCents: 7500 });
    window.webkit = { messageHandlers: { rpc: { postMessage } } };
    const bridge = createDesktopBridge(window);
    await expect(bridge.call("GetSettings", [])).resolves.toEqual({ currency: "USD", globalRateCents: 7500 });
    expect(postMessage).toHaveBeenCalledWith({ method: "GetSettings", args: [] });
  });

  it("rejects with an Error carrying exactly the service text", async () => {
    window.webkit = { messageHandlers: { rpc: { postMessage: vi.fn().mockRejectedValue("Enter a project name.") } } };
    const error = await createDesktopBridge(window).call("SaveProject", [{}]).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe("Enter a project name.");
  });

  it("keeps the kind and field the host's page script puts on the rejected Error", async () => {
    const refused = Object.assign(new Error("save project: UNIQUE constraint failed: projects.name"), {
      kind: "conflict",
      field: "name",
    });
    window.webkit = { messageHandlers: { rpc: { postMessage: vi.fn().mockRejectedValue(refused) } } };
    const error = await createDesktopBridge(window).call("SaveProject", [{}]).catch((e: unknown) => e);
    expect((error as Error).message).toBe("save project: UNIQUE constraint failed: projects.name");
    expect(errorKind(error)).toBe("conflict");
    expect(errorField(error)).toBe("name");
  });

  it("reads a missing reply as null", async () => {
    window.webkit = { messageHandlers: { rpc: { postMessage: vi.fn().mockResolvedValue(undefined) } } };
    await expect(createDesktopBridge(window).call("DeleteEntry", ["x"])).resolves.toBeNull();
  });

  it("hears timer:changed as a window CustomEvent until unsubscribed", () => {
    const bridge = createDesktopBridge(window);
    const handler = vi.fn();
    const off = bridge.on("timer:changed", handler);
    window.dispatchEvent(new CustomEvent("timer:changed"));
    expect(handler).toHaveBeenCalledTimes(1);
    off();
    window.dispatchEvent(new CustomEvent("timer:changed"));
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("asks the shell to drag the window through the drag handler", () => {
    const drag = vi.fn();
    window.webkit = { messageHandlers: { drag: { postMessage: drag } } };
    createDesktopBridge(window).startWindowDrag();
    expect(drag).toHaveBeenCalledWith(null);
  });
});

describe("development-host transport", () => {
  const reply = (body: unknown, status = 200) =>
    new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

  it("POSTs /bridge/call and unwraps {ok, value}", async () => {
    const fetchImpl = vi.fn().mockResolvedValue(reply({ ok: true, value: [1, 2] }));
    const bridge = createDevhostBridge(fetchImpl as unknown as typeof fetch);
    await expect(bridge.call("ListProjects", [true])).resolves.toEqual([1, 2]);
    const [url, init] = fetchImpl.mock.calls[0];
    expect(url).toBe("/bridge/call");
    expect(init.method).toBe("POST");
    expect(JSON.parse(init.body)).toEqual({ method: "ListProjects", args: [true] });
  });

  it("rejects with the error text of {ok: false}", async () => {
    const fetchImpl = vi.fn().mockResolvedValue(reply({ ok: false, error: 'unknown method "Foo"' }));
    await expect(createDevhostBridge(fetchImpl as unknown as typeof fetch).call("Foo", [])).rejects.toThrow(
      'unknown method "Foo"',
    );
  });

  it("carries the kind and field of {ok: false} on the Error, and none when the host sent none", async () => {
    const failing = (body: unknown) =>
      createDevhostBridge(vi.fn().mockResolvedValue(reply(body)) as unknown as typeof fetch)
        .call("SaveProject", [{}])
        .catch((e: unknown) => e);
    const conflict = await failing({
      ok: false,
      error: "save project: UNIQUE constraint failed: projects.name",
      kind: "conflict",
      field: "name",
    });
    expect((conflict as Error).message).toBe("save project: UNIQUE constraint failed: projects.name");
    expect(errorKind(conflict)).toBe("conflict");
    expect(errorField(conflict)).toBe("name");
    const bare = await failing({ ok: false, error: "Enter a project name." });
    expect(errorKind(bare)).toBeUndefined();
    expect(errorField(bare)).toBeUndefined();
  });

  it("subscribes to the event stream once and closes it when nobody listens", () => {
    const listeners: Record<string, () => void> = {};
    const close = vi.fn();
    const make = vi.fn(
      () =>
        ({
          addEventListener: (name: string, fn: () => void) => (listeners[name] = fn),
          close,
        }) as unknown as EventSource,
    );
    const bridge = createDevhostBridge(vi.fn() as unknown as typeof fetch, make);
    const a = vi.fn();
    const b = vi.fn();
    const offA = bridge.on("timer:changed", a);
    const offB = bridge.on("timer:changed", b);
    expect(make).toHaveBeenCalledTimes(1);
    expect(make).toHaveBeenCalledWith("/bridge/events");
    listeners["timer:changed"]();
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
    offA();
    listeners["timer:changed"]();
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
    offB();
    expect(close).toHaveBeenCalledTimes(1);
  });
});
