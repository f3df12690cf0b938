import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { assignProjectColors, hueOf, PROJECT_COLORS, projectColor } from "./colors";

const ids = Array.from({ length: 64 }, (_, i) => `${(i * 2654435761) >>> 0}`.padStart(8, "0") + "-4d2e-4a1b-9c3f-1e5a7b9c0d2f");

/** Projects made one minute apart, in the order of `ids`. */
function projectsOf(count: number, offset = 0) {
  return ids.slice(offset, offset + count).map((id, i) => ({ id, createdAt: new Date(Date.UTC(2026, 0, 1, 9, i)).toISOString() }));
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe("the project palette", () => {
  it("has at least 12 hues, each at least 15 degrees from every other", () => {
    expect(PROJECT_COLORS.length).toBeGreaterThanOrEqual(12);
    const hues = PROJECT_COLORS.map(hueOf);
    for (let i = 0; i < hues.length; i++)
      for (let j = i + 1; j < hues.length; j++) {
        const d = Math.abs(hues[i] - hues[j]);
        expect(Math.min(d, 360 - d), `${PROJECT_COLORS[i]} against ${PROJECT_COLORS[j]}`).toBeGreaterThanOrEqual(15);
      }
  });

  it.each(["--bg", "--surface", "--surface-raised"])("stands out at 3:1 or more on %s", (token) => {
    // Tests run from the pages' folder (the package root).
    const tokens = readFileSync("src/styles/tokens.css", "utf8");
    const background = new RegExp(`${token}:\\s*(#[0-9a-f]{6})`, "i").exec(tokens)?.[1];
    expect(background).toBeDefined();
    for (const colour of PROJECT_COLORS) expect(contrast(colour, background!), colour).toBeGreaterThanOrEqual(3);
  });
});

describe("assigning colours to the projects in use", () => {
  it.each([2, 8, 12, PROJECT_COLORS.length])("gives %i projects as many different colours", (count) => {
    for (let offset = 0; offset + count <= ids.length; offset += 7) {
      const colours = assignProjectColors(projectsOf(count, offset));
      expect(new Set(colours.values()).size).toBe(count);
    }
  });

  it("gives the same colours whatever the order of the list", () => {
    const projects = projectsOf(10);
    const forward = assignProjectColors(projects);
    const backward = assignProjectColors([...projects].reverse());
    expect([...backward.entries()].sort()).toEqual([...forward.entries()].sort());
  });

  it("keeps the older projects' colours when a new project is added", () => {
    const before = assignProjectColors(projectsOf(9));
    const after = assignProjectColors(projectsOf(10));
    for (const [id, colour] of before) expect(after.get(id)).toBe(colour);
  });

  it("orders by the instant made, not the text of the time", () => {
    // ".5Z" sorts before "Z" as text, though it is half a second later.
    const older = { id: ids[0], createdAt: "2026-01-01T09:00:00Z" };
    const newer = { id: ids[1], createdAt: "2026-01-01T09:00:00.5Z" };
    const alone = assignProjectColors([older]).get(older.id);
    expect(assignProjectColors([newer, older]).get(older.id)).toBe(alone);
  });

  it("takes the colour the identifier prefers while it is free", () => {
    const [first] = projectsOf(1);
    expect(assignProjectColors([first]).get(first.id)).toBe(projectColor(first.id));
  });

  it("starts a new round once every colour is taken, so neighbours in making order still differ", () => {
    const projects = projectsOf(PROJECT_COLORS.length * 2 + 3);
    const colours = assignProjectColors(projects);
    expect(colours.size).toBe(projects.length);
    const inOrder = projects.map((p) => colours.get(p.id));
    for (let i = 1; i < inOrder.length; i++) expect(inOrder[i]).not.toBe(inOrder[i - 1]);
    expect(new Set(inOrder.slice(PROJECT_COLORS.length, PROJECT_COLORS.length * 2)).size).toBe(PROJECT_COLORS.length);
  });
});
