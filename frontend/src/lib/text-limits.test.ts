import { describe, expect, it } from "vitest";
import { byteCounterText, limitUtf8, shortLabel, utf8Bytes } from "./text-limits";

describe("utf8Bytes", () => {
  it.each([
    ["", 0],
    ["Alpha", 5],
    ["Привет", 12],
    ["café", 5],
    ["😀", 4],
    ["a\nb", 3],
  ])("%j is %d bytes", (text, bytes) => {
    expect(utf8Bytes(text)).toBe(bytes);
  });
});

describe("limitUtf8", () => {
  const cyrillic = (n: number) => "Ж".repeat(n);
  it.each([
    ["a letter that fits is kept", cyrillic(59), cyrillic(60), 120, cyrillic(60)],
    // The review's fault: the 61st Cyrillic letter (122 bytes) must not get in.
    ["the 61st two-byte letter is stopped", cyrillic(60), cyrillic(61), 120, cyrillic(60)],
    ["a paste is cut where the limit is reached", "ab", "a" + "Ж".repeat(10) + "b", 10, "aЖЖЖЖb"],
    ["text after the caret stays", "xy", "xЖЖЖy", 6, "xЖЖy"],
    ["an emoji is never split", "abc", "abc😀", 6, "abc"],
    ["an emoji that fits goes in whole", "ab", "ab😀", 6, "ab😀"],
    ["a replacement of a selection is cut, not refused", "hello", "heЖЖЖЖo", 8, "heЖЖo"],
    ["removing text from an over-long stored value is allowed", "Ж".repeat(70), "Ж".repeat(69), 120, "Ж".repeat(69)],
    ["adding to an over-long stored value is not", "Ж".repeat(70), "Ж".repeat(70) + "a", 120, "Ж".repeat(70)],
  ])("%s", (_case, previous, next, max, expected) => {
    expect(limitUtf8(previous, next, max)).toBe(expected);
    if (utf8Bytes(previous) <= max) expect(utf8Bytes(limitUtf8(previous, next, max))).toBeLessThanOrEqual(max);
  });
});

describe("byteCounterText", () => {
  it("counts bytes, not letters", () => {
    expect(byteCounterText("Привет", 120)).toBe("12 / 120 bytes");
    expect(byteCounterText("a".repeat(2000), 2000)).toBe("2,000 / 2,000 bytes");
  });
});

describe("shortLabel", () => {
  it.each([
    ["Short", "Short"],
    ["a".repeat(40), "a".repeat(40)],
    ["a".repeat(41), "a".repeat(39) + "…"],
    ["line one\nline two", "line one line two"],
    ["Ж".repeat(2000), "Ж".repeat(39) + "…"],
    ["😀".repeat(50), "😀".repeat(39) + "…"],
    ["word ".repeat(20), "word word word word word word word word…"],
  ])("%# cuts to at most 40 characters", (text, label) => {
    expect(shortLabel(text)).toBe(label);
    expect(Array.from(shortLabel(text)).length).toBeLessThanOrEqual(40);
  });
});
