// The main window's keyboard shortcuts. Letters and "/" act only when the focus is not in
// a field that takes text, so typing is never taken over; nothing acts while a dialog is open.

export type Shortcut = "newEntry" | "search" | "toggleTimer";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Shown in the tooltips of the controls that the shortcuts stand for. */
export const SHORTCUT_HINTS: Record<Shortcut, string> = {
  newEntry: "N",
  search: "/ or Ctrl+F",
  toggleTimer: "Ctrl+Enter",
};

/** True for an element that takes typed text (a select counts: its letters choose options). */
export function takesText(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(target.type);
}

/** The window-wide shortcut a key press asks for, or null. */
export function windowShortcut(press: KeyPress, typing: boolean): Shortcut | null {
  const plain = !press.ctrlKey && !press.metaKey && !press.altKey;
  if ((press.ctrlKey || press.metaKey) && !press.altKey && !press.shiftKey && press.key.toLowerCase() === "f") return "search";
  if (typing || !plain) return null;
  if (press.key === "/") return "search";
  if (press.key.toLowerCase() === "n") return "newEntry";
  return null;
}

/** Whether a key press on the timer card starts or stops the timer: Ctrl+Enter anywhere in
 *  it, Space on the card itself (on its buttons Space presses the button). */
export function timerCardToggles(press: KeyPress, onCardItself: boolean): boolean {
  if (press.key === "Enter" && (press.ctrlKey || press.metaKey) && !press.altKey) return true;
  return onCardItself && press.key === " " && !press.ctrlKey && !press.metaKey && !press.altKey;
}
