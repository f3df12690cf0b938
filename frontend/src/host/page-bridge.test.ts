// The page's side of the desktop bridge as the pages meet it: a call goes out as an event to
// the relay, and the relay's answer settles it, a refusal as an Error with the service's
// text, kind and field (what bridge.ts reads from it).

import { beforeAll, describe, expect, it } from "vitest";
import { errorField, errorKind } from "../bridge";

type Rpc = { postMessage(message: unknown): Promise<unknown> };
let rpc: Rpc;
const sent: { id: number; message: unknown }[] = [];

beforeAll(async () => {
  document.addEventListener("hourbeacon:rpc", (event) => sent.push(JSON.parse((event as CustomEvent<string>).detail)));
  await import("./page-bridge");
  rpc = (window as unknown as { webkit: { messageHandlers: { rpc: Rpc } } }).webkit.messageHandlers.rpc;
});

const answer = (reply: Record<string, unknown>) =>
  document.dispatchEvent(new CustomEvent("hourbeacon:rpc-reply", { detail: JSON.stringify(reply) }));

describe("the page bridge script", () => {
  it("sends each call with its own id and resolves it with the relay's value", async () => {
    const pending = rpc.postMessage({ method: "GetSettings", args: [] });
    const { id, message } = sent[sent.length - 1];
    expect(message).toEqual({ method: "GetSettings", args: [] });
    answer({ id: id + 1, ok: true, value: "another call's" });
    answer({ id, ok: true, value: { currency: "USD" } });
    await expect(pending).resolves.toEqual({ currency: "USD" });
  });

  it.each([
    ["a refusal about one field", { kind: "invalid", field: "rateCents" }, "invalid", "rateCents"],
    ["a refusal about no one field", { kind: "conflict" }, "conflict", undefined],
    ["a failure without a kind", {}, undefined, undefined],
  ])("rejects %s with the service's text, its kind and its field", async (_case, extra, kind, field) => {
    const pending = rpc.postMessage({ method: "SaveProject", args: [{}] }).catch((e: unknown) => e);
    const { id } = sent[sent.length - 1];
    answer({ id, ok: false, value: "Enter a rate of 0 or more.", ...extra });
    const error = await pending;
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe("Enter a rate of 0 or more.");
    expect([errorKind(error), errorField(error)]).toEqual([kind, field]);
  });
});
