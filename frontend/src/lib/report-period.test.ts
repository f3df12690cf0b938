import { describe, expect, it } from "vitest";
import {
  dialogControls,
  initialOptions,
  initialPeriod,
  isWebAddress,
  monthName,
  optionsChanged,
  OPTION_FIELDS,
  periodBoundaries,
  periodCaption,
  reportProjectLabel,
  reportProjects,
  rangeValid,
  type PeriodState,
} from "./report-period";

// npm test runs in Europe/Berlin: UTC+1 in winter, UTC+2 from the last Sunday of March
// to the last Sunday of October.
const period = (patch: Partial<PeriodState>): PeriodState => ({
  kind: "month",
  month: "2025-01",
  startDate: "2025-01-01",
  endDate: "2025-01-31",
  ...patch,
});

describe("report period boundaries", () => {
  it("runs under a zone with summer time", () => {
    expect(new Date(2025, 0, 1).getTimezoneOffset()).toBe(-60);
    expect(new Date(2025, 6, 1).getTimezoneOffset()).toBe(-120);
  });

  it.each([
    // month, startAt, endAt
    ["2025-01", "2024-12-31T23:00:00.000Z", "2025-01-31T23:00:00.000Z"],
    // March holds the change to summer time: the month ends at a UTC+2 midnight.
    ["2025-03", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z"],
    // October holds the change back.
    ["2025-10", "2025-09-30T22:00:00.000Z", "2025-10-31T23:00:00.000Z"],
    // December runs into the next year.
    ["2025-12", "2025-11-30T23:00:00.000Z", "2025-12-31T23:00:00.000Z"],
    // A leap February.
    ["2024-02", "2024-01-31T23:00:00.000Z", "2024-02-29T23:00:00.000Z"],
  ])("month %s runs from local midnight to local midnight", (month, startAt, endAt) => {
    expect(periodBoundaries(period({ kind: "month", month }))).toEqual({ startAt, endAt, valid: true });
  });

  it.each([
    // A single day passes that day's midnight and the next one.
    ["2025-06-15", "2025-06-15", "2025-06-14T22:00:00.000Z", "2025-06-15T22:00:00.000Z"],
    // The day of the change to summer time is 23 hours long.
    ["2025-03-30", "2025-03-30", "2025-03-29T23:00:00.000Z", "2025-03-30T22:00:00.000Z"],
    // A range over the change back, ending on the last day of a month.
    ["2025-10-20", "2025-10-31", "2025-10-19T22:00:00.000Z", "2025-10-31T23:00:00.000Z"],
  ])("range %s to %s ends at the midnight after its last day", (startDate, endDate, startAt, endAt) => {
    expect(periodBoundaries(period({ kind: "range", startDate, endDate }))).toEqual({ startAt, endAt, valid: true });
  });

  it("writes every instant as UTC text with milliseconds and Z", () => {
    const b = periodBoundaries(period({ kind: "month", month: "2025-07" }));
    for (const text of [b.startAt, b.endAt]) expect(text).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });

  it("asks for no bounds for all time, whatever the dates say", () => {
    expect(periodBoundaries(period({ kind: "all", month: "", startDate: "x", endDate: "" }))).toEqual({
      startAt: "",
      endAt: "",
      valid: true,
    });
  });

  it.each([
    ["start after end", { kind: "range", startDate: "2025-03-02", endDate: "2025-03-01" }],
    ["empty start", { kind: "range", startDate: "", endDate: "2025-03-01" }],
    ["empty end", { kind: "range", startDate: "2025-03-01", endDate: "" }],
    ["emptied month picker", { kind: "month", month: "" }],
    ["month out of range", { kind: "month", month: "2025-13" }],
  ] as const)("a period with %s is not valid and has no bounds", (_name, patch) => {
    expect(periodBoundaries(period(patch))).toEqual({ startAt: "", endAt: "", valid: false });
  });

  it("compares range dates in order, the same day included", () => {
    expect(rangeValid("2025-03-01", "2025-03-01")).toBe(true);
    expect(rangeValid("2024-12-31", "2025-01-01")).toBe(true);
    expect(rangeValid("2025-01-10", "2025-01-09")).toBe(false);
  });

  it("opens on this month, with a range from its first day to today", () => {
    // 00:30 local time on March 1st is still February in UTC.
    const opened = new Date(2025, 2, 1, 0, 30);
    expect(initialPeriod(opened)).toEqual({ kind: "month", month: "2025-03", startDate: "2025-03-01", endDate: "2025-03-01" });
    expect(initialPeriod(new Date(2025, 9, 17, 23, 59))).toMatchObject({ month: "2025-10", endDate: "2025-10-17" });
  });
});

describe("the report dialog's options", () => {
  it("starts with every field empty but the title", () => {
    expect(initialOptions("Website redesign")).toEqual({
      title: "Website redesign",
      brandName: "",
      preparedBy: "",
      logoBase64: "",
      paymentDetails: "",
      paymentUrl: "",
      paymentLabel: "",
    });
  });

  it.each(OPTION_FIELDS)("counts a change of %s, and setting it back as unchanged", (field) => {
    const applied = initialOptions("Time report");
    const edited = { ...applied, [field]: applied[field] + "x" };
    expect(optionsChanged(edited, applied)).toBe(true);
    expect(optionsChanged({ ...edited, [field]: applied[field] }, applied)).toBe(false);
  });
});

describe("the report dialog's enabling rules", () => {
  it.each([
    // changed, rendered, busy → fields disabled, update, close, save
    [false, false, null, false, false, true, false],
    [false, true, null, false, false, true, true],
    [true, true, null, false, true, true, false],
    [true, false, null, false, true, true, false],
    [true, true, "preview", true, false, false, false],
    [false, true, "save", true, false, false, false],
    [false, true, "logo", true, false, false, false],
  ] as const)("changed=%s rendered=%s busy=%s", (changed, rendered, busy, fieldsDisabled, update, close, save) => {
    expect(dialogControls(changed, rendered, busy)).toEqual({ fieldsDisabled, update, close, save });
  });
});

describe("web addresses handed to the browser", () => {
  it.each([
    ["https://pay.example.com/x", true],
    ["HTTP://EXAMPLE.COM", true],
    ["Https://example.com", true],
    ["mailto:a@example.com", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    [" https://example.com", false],
  ])("%s → %s", (url, expected) => {
    expect(isWebAddress(url)).toBe(expected);
  });
});

describe("the PROJECT card's caption", () => {
  const now = new Date(2026, 11, 15, 12); // December 15th, 2026, local time
  it.each([
    [{ kind: "month", month: "2026-12" }, "This month"],
    [{ kind: "month", month: "2026-11" }, "November 2026"],
    [{ kind: "month", month: "2025-12" }, "December 2025"],
    [{ kind: "month", month: "2027-01" }, "January 2027"],
    [{ kind: "month", month: "" }, "No month chosen"],
    [{ kind: "range", month: "2026-11" }, "Selected dates"],
    [{ kind: "all", month: "2026-11" }, "All time"],
  ] as const)("%j → %j", (period, caption) => {
    expect(periodCaption(period, now)).toBe(caption);
  });

  it("names every month and nothing else", () => {
    expect(Array.from({ length: 12 }, (_, i) => monthName(`2026-${String(i + 1).padStart(2, "0")}`).split(" ")[0])).toEqual([
      "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December",
    ]);
    expect(monthName("2026-13")).toBe("");
    expect(monthName("2026-00")).toBe("");
  });
});

describe("the report's project list", () => {
  const p = (name: string, archived = false) => ({ name, archived });
  it("puts the active projects first and the archived ones after, each by name ignoring case", () => {
    const listed = reportProjects([p("zeta"), p("Old", true), p("Alpha"), p("ancient", true), p("beta")]);
    expect(listed.map(reportProjectLabel)).toEqual(["Alpha", "beta", "zeta", "ancient (archived)", "Old (archived)"]);
  });
});
