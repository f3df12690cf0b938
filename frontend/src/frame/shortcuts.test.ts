import { describe, expect, it } from "vitest";
import { takesText, timerCardToggles, windowShortcut, type KeyPress } from "./shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("window shortcuts", () => {
  it.each<[string, KeyPress, boolean, ReturnType<typeof windowShortcut>]>([
    ["N", press("n"), false, "newEntry"],
    ["Shift+N", press("N", { shiftKey: true }), false, "newEntry"],
    ["N while typing", press("n"), true, null],
    ["Ctrl+N (the browser's)", press("n", { ctrlKey: true }), false, null],
    ["Alt+N", press("n", { altKey: true }), false, null],
    ["/", press("/"), false, "search"],
    ["/ while typing", press("/"), true, null],
    ["Ctrl+F", press("f", { ctrlKey: true }), false, "search"],
    ["Ctrl+F in a field (it types nothing)", press("f", { ctrlKey: true }), true, "search"],
    ["Ctrl+Shift+F", press("F", { ctrlKey: true, shiftKey: true }), false, null],
    ["F alone", press("f"), false, null],
    ["Enter", press("Enter"), false, null],
  ])("%s", (_, key, typing, expected) => {
    expect(windowShortcut(key, typing)).toBe(expected);
  });
});

describe("the timer card's keys", () => {
  it.each<[string, KeyPress, boolean, boolean]>([
    ["Ctrl+Enter in a field of the card", press("Enter", { ctrlKey: true }), false, true],
    ["Ctrl+Enter on the card", press("Enter", { ctrlKey: true }), true, true],
    ["Enter alone", press("Enter"), true, false],
    ["Space on the card", press(" "), true, true],
    ["Space in a field or on a button of the card", press(" "), false, false],
    ["Ctrl+Space", press(" ", { ctrlKey: true }), true, false],
  ])("%s", (_, key, onCard, expected) => {
    expect(timerCardToggles(key, onCard)).toBe(expected);
  });
});

describe("fields that take text", () => {
  it.each<[string, () => HTMLElement, boolean]>([
    ["a text input", () => document.createElement("input"), true],
    ["a search input", () => Object.assign(document.createElement("input"), { type: "search" }), true],
    ["a number input", () => Object.assign(document.createElement("input"), { type: "number" }), true],
    ["a checkbox", () => Object.assign(document.createElement("input"), { type: "checkbox" }), false],
    ["a text area", () => document.createElement("textarea"), true],
    ["a select", () => document.createElement("select"), true],
    ["a button", () => document.createElement("button"), false],
    ["the page", () => document.body, false],
  ])("%s: %s", (_, make, expected) => {
    expect(takesText(make())).toBe(expected);
  });
});
