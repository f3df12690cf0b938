import { describe, expect, it } from "vitest";
import { MESSAGES } from "../api/messages";
import { PreviewStore } from "../api/preview";
import type { Entry, RoundingRule, RoundingRules } from "../api/types";
import { valueCents } from "./money";
import { anyRounded, billEntries, describeRule, roundSeconds } from "./rounding";

const rule = (mode: string, minutes: number, per = "entry"): RoundingRule => ({ mode, minutes, per });
const rules = (r: RoundingRule, projects: RoundingRules["projects"] = []): RoundingRules => ({ default: r, projects });

function entry(projectId: string, startedAt: string, durationSeconds: number, rateCents = 6000): Entry {
  return {
    id: `${projectId}-${startedAt}`,
    projectId,
    projectName: projectId,
    description: "",
    startedAt,
    endedAt: startedAt,
    durationSeconds,
    rateCents,
    valueCents: valueCents(durationSeconds, rateCents),
  };
}

describe("roundSeconds, as the service rounds", () => {
  it.each([
    ["up", 15, 1800, 1800],
    ["up", 15, 1801, 2700],
    ["nearest", 15, 1801, 1800],
    ["down", 15, 1801, 1800],
    ["nearest", 15, 450, 900],
    ["nearest", 15, 449, 0],
    ["up", 6, 359, 360],
    ["down", 6, 359, 0],
    ["up", 1, 0, 0],
    ["off", 15, 1801, 1801],
  ] as const)("%s to %i min: %i s bills %i s", (mode, minutes, seconds, want) => {
    expect(roundSeconds(seconds, rule(mode, minutes))).toBe(want);
  });
});

describe("billEntries", () => {
  it.each([
    ["per day: the latest entry carries the day's difference", rule("up", 15, "day"), [1100, 700]],
    ["per entry: each rounds on its own", rule("up", 15), [900, 900]],
    ["down per day takes from the latest entry", rule("down", 15, "day"), [200, 700]],
    ["off bills as worked", rule("off", 15), [600, 700]],
  ] as const)("%s", (_name, r, want) => {
    const entries = [entry("a", "2025-03-10T15:00:00Z", 600), entry("a", "2025-03-10T09:00:00Z", 700)];
    const billed = billEntries(entries, rules(r));
    expect(billed.map((e) => e.billedDurationSeconds)).toEqual(want);
    billed.forEach((e) => expect(e.billedValueCents).toBe(valueCents(e.billedDurationSeconds, e.rateCents)));
  });

  it("splits days at local midnight and rounds half a cent up", () => {
    // 23:30 UTC on the 10th is the 11th in Berlin.
    const entries = [entry("a", "2025-03-10T23:30:00Z", 60, 101), entry("a", "2025-03-10T22:30:00Z", 60, 101)];
    const billed = billEntries(entries, rules(rule("nearest", 30, "day")));
    expect(billed.map((e) => e.billedDurationSeconds)).toEqual([0, 0]);
    const up = billEntries([entry("a", "2025-03-10T09:00:00Z", 1501, 101)], rules(rule("up", 30)));
    expect(up[0].billedValueCents).toBe(51);
  });

  it("knows when a shown entry is rounded: a project's own rule replaces the default", () => {
    const shown = [entry("a", "2025-03-10T09:00:00Z", 60)];
    expect(anyRounded(rules(rule("off", 15)), shown)).toBe(false);
    expect(anyRounded(rules(rule("up", 15)), shown)).toBe(true);
    expect(anyRounded(rules(rule("up", 15), [{ projectId: "a", rule: rule("off", 15) }]), shown)).toBe(false);
    expect(anyRounded(rules(rule("off", 15), [{ projectId: "b", rule: rule("up", 15) }]), shown)).toBe(false);
  });

  it("names a rule in words", () => {
    expect(describeRule(rule("up", 15))).toBe("Up to 15 min, each entry");
    expect(describeRule(rule("nearest", 6, "day"))).toBe("Nearest 6 min, each project’s day");
    expect(describeRule(rule("off", 6))).toBe("Off");
  });
});

describe("the preview store's rounding rules", () => {
  it.each([
    ["", null, MESSAGES.roundingDefaultRequired, "rule"],
    ["", rule("sideways", 15), MESSAGES.roundingMode, "mode"],
    ["", rule("up", 20), MESSAGES.roundingMinutes, "minutes"],
    ["", rule("up", 15, "week"), MESSAGES.roundingPer, "per"],
    ["nope", rule("up", 15), MESSAGES.roundingProjectNotFound, "projectId"],
  ] as const)("refuses %j %j as the service does", (projectId, r, message, field) => {
    const store = new PreviewStore();
    expect(() => store.setRoundingRule(projectId, r)).toThrow(message);
    try {
      store.setRoundingRule(projectId, r);
    } catch (e) {
      expect((e as { field?: string }).field).toBe(field);
    }
  });

  it("sets, overrides and drops rules, and bills the report by them", () => {
    const store = new PreviewStore();
    const project = store.projects(false)[0];
    store.saveEntry({ ...entry(project.id, "2025-03-10T09:00:00.000Z", 0), id: "", endedAt: "2025-03-10T09:10:01.000Z" });
    store.setRoundingRule("", rule("up", 30));
    expect(store.setRoundingRule(project.id, rule("off", 15)).projects).toEqual([{ projectId: project.id, rule: rule("off", 15) }]);
    const rows = store.reportEntries(project.id, "", "");
    expect(rows.length).toBeGreaterThan(0);
    rows.forEach((e) => expect(e.billedDurationSeconds).toBe(e.durationSeconds));
    expect(store.setRoundingRule(project.id, null).projects).toEqual([]);
    expect(store.reportEntries(project.id, "", "").map((e) => [e.durationSeconds, e.billedDurationSeconds])).toEqual([[601, 1800]]);
  });
});
