import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { LIMITS, MESSAGES } from "./messages";

// The service's sources, where each text must stand exactly as the pages spell it.
const SERVICE = join(__dirname, "../../../src");
const sources = ["app", "core"]
  .flatMap((dir) => readdirSync(join(SERVICE, dir)).map((name) => join(SERVICE, dir, name)))
  .filter((path) => /\.(cpp|hpp)$/.test(path))
  .map((path) => readFileSync(path, "utf8"))
  .join("\n");

describe("the service's texts", () => {
  it.each(Object.entries(MESSAGES))("%s is spelled as the service spells it", (_key, text) => {
    expect(sources).toContain(JSON.stringify(text));
  });
});

describe("the service's limits", () => {
  it.each([
    ["nameBytes", "kMaxName = ", LIMITS.nameBytes],
    ["descriptionBytes", "kMaxDescription = ", LIMITS.descriptionBytes],
    ["rateCents", "kMaxRateCents = ", LIMITS.rateCents],
    ["deviceNameBytes", "kMaxDeviceName = ", LIMITS.deviceNameBytes],
  ])("%s is the service's %s", (_key, declaration, value) => {
    const stated = new RegExp(`${declaration}([0-9']+);`).exec(sources)?.[1];
    expect(Number(stated?.replaceAll("'", ""))).toBe(value);
  });
});
