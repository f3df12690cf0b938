import { describe, expect, it } from "vitest";
import { valueCents } from "./money";

describe("an entry's value", () => {
  it.each([
    // seconds, rate in cents, cents
    [0, 7500, 0],
    [3600, 7500, 7500],
    [1859, 9500, 4906], // 4905.69… rounds up
    [1, 1800, 1], // exactly half a cent rounds up
    [1, 1799, 0], // just under half a cent rounds down
    [3600, 0, 0],
    // The longest entry at the highest rate: the product 3.2e18 is past 2^53, where a double
    // product would be off by hundreds of cents.
    [315_537_897_599, 10_000_000, 876_494_159_997_222],
  ])("%i s at %i cents an hour is %i cents", (seconds, rate, cents) => {
    expect(valueCents(seconds, rate)).toBe(cents);
  });
});
