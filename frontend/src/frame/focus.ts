// Where the keyboard focus goes when what held it goes away: a closed dialog gives it back
// to the control that opened it, and a control that vanished (a stopped timer's button, a
// deleted row) hands it to the timer's main button or, failing that, the main content.

/** Id of the main content region (the skip link's target). */
export const MAIN_CONTENT_ID = "main-content";
/** Marks the button that starts or stops the timer on the page shown. */
export const TIMER_MAIN_ATTR = "data-timer-main";

/** The control that opened an action from the focus at that moment: an item of a menu
 *  stands for the menu's button, as the menu closes with the action. */
export function openerOf(active: Element | null): HTMLElement | null {
  if (!(active instanceof HTMLElement) || active === active.ownerDocument.body) return null;
  const menu = active.closest<HTMLElement>('[role="menu"]');
  if (menu?.id) {
    for (const trigger of active.ownerDocument.querySelectorAll<HTMLElement>("[aria-controls]")) {
      if (trigger.getAttribute("aria-controls") === menu.id) return trigger;
    }
  }
  return active;
}

function focusable(el: HTMLElement | null): el is HTMLElement {
  return !!el && el.isConnected && !(el as HTMLButtonElement).disabled && !el.closest("[inert], [aria-hidden='true']");
}

/** Focuses the timer's main button, else the timer's project list, else the main content. */
export function focusTimerOrMain(doc: Document = document): void {
  const candidates = [
    doc.querySelector<HTMLElement>(`[${TIMER_MAIN_ATTR}]:not(:disabled)`),
    doc.querySelector<HTMLElement>("#timer-project-select"),
    doc.getElementById(MAIN_CONTENT_ID),
  ];
  for (const el of candidates) {
    if (!focusable(el)) continue;
    el.focus();
    if (doc.activeElement === el) return;
  }
}

/** Gives the focus back to `opener` while it is still on the page and enabled. */
export function focusBack(opener: HTMLElement | null, doc: Document = document): void {
  if (focusable(opener)) {
    opener.focus();
    if (doc.activeElement === opener) return;
  }
  focusTimerOrMain(doc);
}

/** True when nothing holds the focus (it fell to the page's body). */
export function focusLost(doc: Document = document): boolean {
  return !doc.activeElement || doc.activeElement === doc.body;
}
