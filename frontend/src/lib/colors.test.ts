import { describe, expect, it } from "vitest";
import { PROJECT_COLORS, projectColor } from "./colors";

describe("project colours", () => {
  const ids = Array.from({ length: 64 }, (_, i) => `${(i * 2654435761) >>> 0}`.padStart(8, "0") + "-4d2e-4a1b-9c3f-1e5a7b9c0d2f");

  it("gives a project the same colour however the list is ordered", () => {
    const first = ids.map(projectColor);
    const reversed = [...ids].reverse().map(projectColor).reverse();
    expect(reversed).toEqual(first);
    for (const colour of first) expect(PROJECT_COLORS).toContain(colour);
  });

  it("spreads projects over the palette rather than giving them all one colour", () => {
    expect(new Set(ids.map(projectColor)).size).toBeGreaterThanOrEqual(6);
  });

  it.each([
    ["p-1", "p-2"],
    ["a", "b"],
  ])("tells %s and %s apart", (a, b) => {
    expect(projectColor(a)).not.toBe(projectColor(b));
  });
});
