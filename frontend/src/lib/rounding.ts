// Rounding rules as the pages use them: the choices, a rule in words, which rule a project
// follows, and the billing arithmetic the preview store repeats (the service's copy is
// src/core/rounding.cpp: per entry the seconds round on their own; per day a project's local
// day rounds as one total and its latest entry carries the difference).

import type { Entry, ReportEntry, RoundingRule, RoundingRules } from "../api/types";
import { valueCents } from "./money";

export const ROUNDING_MODES = ["off", "up", "nearest", "down"] as const;
export const ROUNDING_MINUTES = [1, 5, 6, 10, 15, 30] as const;
export const ROUNDING_PER = ["entry", "day"] as const;

export const MODE_LABELS: Record<string, string> = {
  off: "Off (bill as worked)",
  up: "Round up",
  nearest: "Round to nearest",
  down: "Round down",
};
export const PER_LABELS: Record<string, string> = { entry: "Each entry", day: "Each project’s day" };

export const DEFAULT_ROUNDING_RULE: RoundingRule = { mode: "off", minutes: 15, per: "entry" };
export const NO_ROUNDING_RULES: RoundingRules = { default: DEFAULT_ROUNDING_RULE, projects: [] };

export const rounds = (rule: RoundingRule) => rule.mode !== "off";

/** The rule a project follows: its own, else the default. */
export function ruleFor(rules: RoundingRules, projectId: string): RoundingRule {
  return rules.projects.find((p) => p.projectId === projectId)?.rule ?? rules.default;
}

/** The project's own rule, or null when it uses the default. */
export function ownRule(rules: RoundingRules, projectId: string): RoundingRule | null {
  return rules.projects.find((p) => p.projectId === projectId)?.rule ?? null;
}

/** Whether a rule rounds any of the shown entries: then the billed figures are shown. */
export function anyRounded(rules: RoundingRules, entries: readonly Entry[]): boolean {
  return entries.some((e) => rounds(ruleFor(rules, e.projectId)));
}

/** "Up to 15 min, each entry"; "Off". */
export function describeRule(rule: RoundingRule): string {
  if (!rounds(rule)) return "Off";
  const how = rule.mode === "up" ? "Up to" : rule.mode === "down" ? "Down to" : "Nearest";
  return `${how} ${rule.minutes} min, ${rule.per === "day" ? "each project’s day" : "each entry"}`;
}

/** Seconds rounded to the rule's step; nearest rounds an exact half step up. */
export function roundSeconds(seconds: number, rule: RoundingRule): number {
  if (!rounds(rule) || seconds < 0) return seconds;
  const step = rule.minutes * 60;
  const below = Math.floor(seconds / step) * step;
  const over = seconds - below;
  if (rule.mode === "up") return over === 0 ? seconds : below + step;
  if (rule.mode === "nearest") return over * 2 >= step ? below + step : below;
  return below;
}

function localDayKey(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

/** Each entry with what it bills under the rules, in the entries' order. */
export function billEntries(entries: readonly Entry[], rules: RoundingRules): ReportEntry[] {
  const out: ReportEntry[] = entries.map((e) => ({ ...e, billedDurationSeconds: e.durationSeconds, billedValueCents: e.valueCents }));
  const days = new Map<string, { rule: RoundingRule; worked: number; members: number[] }>();
  entries.forEach((e, i) => {
    const rule = ruleFor(rules, e.projectId);
    if (!rounds(rule)) return;
    if (rule.per !== "day") {
      out[i].billedDurationSeconds = roundSeconds(e.durationSeconds, rule);
      return;
    }
    const key = `${e.projectId}\u0000${localDayKey(e.startedAt)}`;
    const day = days.get(key) ?? { rule, worked: 0, members: [] };
    day.worked += e.durationSeconds;
    day.members.push(i);
    days.set(key, day);
  });
  for (const day of days.values()) {
    let difference = roundSeconds(day.worked, day.rule) - day.worked;
    const latestFirst = [...day.members].sort((a, b) => Date.parse(entries[b].startedAt) - Date.parse(entries[a].startedAt));
    if (difference > 0) out[latestFirst[0]].billedDurationSeconds += difference;
    for (const i of latestFirst) {
      if (difference >= 0) break;
      const take = Math.min(-difference, out[i].billedDurationSeconds);
      out[i].billedDurationSeconds -= take;
      difference += take;
    }
  }
  for (const row of out)
    if (row.billedDurationSeconds !== row.durationSeconds) row.billedValueCents = valueCents(row.billedDurationSeconds, row.rateCents);
  return out;
}
