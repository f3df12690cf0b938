import { describe, expect, it } from "vitest";
import {
  RATE_NEGATIVE,
  RATE_NOT_A_NUMBER,
  RATE_TOO_HIGH,
  RATE_TOO_PRECISE,
  rateChangeQuestion,
  rateSavesText,
  readDecimal,
  readRateField,
  readWholeField,
} from "./number-input";

describe("readRateField", () => {
  // The decimal comma was the fault: "85,5" must be $85.50, never $855.00.
  it.each([
    ["85,5", 8550],
    ["85.5", 8550],
    [" 85,50 ", 8550],
    ["19.99", 1999],
    ["1.1", 110],
    [" 42.5 ", 4250],
    ["19,99", 1999],
    ["12.345", 1235],
    ["12,345", 1235],
    ["12.344", 1234],
    ["0.005", 1],
    ["1.005", 101],
    ["99.995", 10000],
    ["75", 7500],
    ["75.", 7500],
    [".5", 50],
    [",5", 50],
    ["0", 0],
    ["0.01", 1],
    ["120.00", 12000],
    ["100000", 10_000_000],
    ["100000,00", 10_000_000],
  ])("%j is %d cents", (text, cents) => {
    expect(readRateField(text)).toEqual({ kind: "cents", cents });
  });

  it.each(["", "   "])("%j is no rate", (text) => {
    expect(readRateField(text)).toEqual({ kind: "empty" });
  });

  it.each([
    ["abc", RATE_NOT_A_NUMBER],
    ["1,234.50", RATE_NOT_A_NUMBER],
    ["1.234,50", RATE_NOT_A_NUMBER],
    ["1 234", RATE_NOT_A_NUMBER],
    ["1.2.3", RATE_NOT_A_NUMBER],
    [".", RATE_NOT_A_NUMBER],
    [",", RATE_NOT_A_NUMBER],
    ["1e2", RATE_NOT_A_NUMBER],
    ["Infinity", RATE_NOT_A_NUMBER],
    ["$85", RATE_NOT_A_NUMBER],
    ["+5", RATE_NOT_A_NUMBER],
    ["9".repeat(20), RATE_NOT_A_NUMBER],
    ["-5", RATE_NEGATIVE],
    ["-0,5", RATE_NEGATIVE],
    // Above the service's ceiling of $100,000 an hour, in its words.
    ["100000.01", RATE_TOO_HIGH],
    ["100000,005", RATE_TOO_HIGH],
    ["250000", RATE_TOO_HIGH],
  ])("%j is refused with %j", (text, message) => {
    expect(readRateField(text)).toEqual({ kind: "refused", message });
  });

  it("refuses a third decimal only where it is asked to", () => {
    expect(readRateField("12,345", { twoDecimals: true })).toEqual({ kind: "refused", message: RATE_TOO_PRECISE });
    expect(readRateField("12,34", { twoDecimals: true })).toEqual({ kind: "cents", cents: 1234 });
    expect(readRateField("12,340", { twoDecimals: false })).toEqual({ kind: "cents", cents: 1234 });
  });
});

describe("readDecimal", () => {
  it("keeps the digits on each side of either mark", () => {
    expect(readDecimal("85,5")).toEqual({ whole: "85", fraction: "5" });
    expect(readDecimal("85.5")).toEqual({ whole: "85", fraction: "5" });
    expect(readDecimal("007")).toEqual({ whole: "007", fraction: "" });
    expect(readDecimal("")).toBeNull();
  });
});

describe("rateSavesText", () => {
  it("says the amount in dollars", () => {
    expect(rateSavesText(8550)).toBe("Saves $85.50/hr");
    expect(rateSavesText(1_000_000)).toBe("Saves $10,000.00/hr");
  });
});

describe("rateChangeQuestion", () => {
  it.each([
    [15001, 7500, "$150.01/hr is more than twice the current rate of $75.00/hr."],
    [3749, 7500, "$37.49/hr is less than half the current rate of $75.00/hr."],
    [85500, 8550, "$855.00/hr is more than twice the current rate of $85.50/hr."],
    [0, 7500, "$0.00/hr is less than half the current rate of $75.00/hr."],
  ])("%d cents against %d asks", (next, current, question) => {
    expect(rateChangeQuestion(next, current)).toBe(question);
  });

  it.each([
    [15000, 7500],
    [3750, 7500],
    [7500, 7500],
    [9000, 7500],
    [5000, 0],
    [5000, null],
  ])("%d cents against %j asks nothing", (next, current) => {
    expect(rateChangeQuestion(next, current)).toBeNull();
  });
});

describe("readWholeField", () => {
  const refusal = "Enter an away threshold between 0 and 1,440 minutes.";
  it.each([
    ["10", 10],
    [" 0 ", 0],
    ["10.0", 10],
    ["10,00", 10],
    ["1440", 1440],
  ])("%j is %d", (text, value) => {
    expect(readWholeField(text, 1440, refusal)).toEqual({ kind: "number", value });
  });

  // "1,5" in a browser's number field became 15: it must be refused, not read.
  it.each(["1,5", "1.5", "", "-1", "1441", "ten", "1e2"])("%j is refused", (text) => {
    expect(readWholeField(text, 1440, refusal)).toEqual({ kind: "refused", message: refusal });
  });
});
