import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { renderApp } from "../test/render";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const recent = () => screen.getByRole("region", { name: "Recent entries" });

/** The app over a preview store whose clock the test moves. */
function renderWithClock() {
  const clock = { now: Date.UTC(2025, 2, 3, 8, 0) };
  return { ...renderApp({ api: createPreviewApi(new PreviewStore(() => clock.now)) }), clock };
}

/** Runs a timer on the first sample project for two hours, which leaves one entry. */
async function trackOnce({ user, clock }: ReturnType<typeof renderWithClock>) {
  const select = await screen.findByRole("combobox", { name: "Select project" });
  await waitFor(() => expect(within(select).getAllByRole("option").length).toBeGreaterThan(1));
  await user.selectOptions(select, "p-1");
  await user.click(screen.getByRole("button", { name: "Start timer" }));
  const stop = await screen.findByRole("button", { name: "Stop & save entry" });
  clock.now += 2 * 3600_000;
  await user.click(stop);
  await screen.findByRole("button", { name: "Start timer" });
}

describe("the keyboard focus after an action", { timeout: 20_000 }, () => {
  it("moves to the timer's other button after Start and after Stop", async () => {
    const { user } = renderApp();
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(within(select).getAllByRole("option").length).toBeGreaterThan(1));
    await user.selectOptions(select, "p-1");
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Stop & save entry" })).toHaveFocus());
    await user.click(screen.getByRole("button", { name: "Stop & save entry" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Start timer" })).toHaveFocus());
  });

  it("leaves the focus alone when a timer left running is loaded at start", async () => {
    const api = createPreviewApi(new PreviewStore());
    await api.projects(true);
    await api.start("p-1", "");
    renderApp({ api });
    await screen.findByRole("button", { name: "Stop & save entry" }, { timeout: 5_000 });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(document.body).toHaveFocus();
  });

  it("returns to the edit button after saving the entry dialog", async () => {
    const app = renderWithClock();
    const { user } = app;
    await trackOnce(app);
    const edit = (await within(recent()).findAllByRole("button", { name: "Edit time entry" }))[0];
    await user.click(edit);
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Save entry" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    await waitFor(() => expect(within(recent()).getAllByRole("button", { name: "Edit time entry" })[0]).toHaveFocus());
  });

  it("returns to the delete button after Escape on its confirmation", async () => {
    const app = renderWithClock();
    const { user } = app;
    await trackOnce(app);
    const remove = (await within(recent()).findAllByRole("button", { name: "Delete time entry" }))[0];
    await user.click(remove);
    await screen.findByRole("dialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    await waitFor(() => expect(remove).toHaveFocus());
  });

  it("returns to a row's menu button after Escape on a confirmation asked from its menu", async () => {
    const { user } = renderApp();
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
    const menu = await screen.findByRole("button", { name: "Actions for Website redesign" });
    await user.click(menu);
    await user.click(await screen.findByRole("menuitem", { name: "Delete" }));
    await screen.findByRole("dialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    await waitFor(() => expect(menu).toHaveFocus());
  });

  it("goes to the timer's main button when the control that opened the action is gone", async () => {
    const app = renderWithClock();
    const { user } = app;
    await trackOnce(app);
    const before = within(recent()).getAllByRole("button", { name: "Delete time entry" }).length;
    await user.click(within(recent()).getAllByRole("button", { name: "Delete time entry" })[0]);
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: /^Delete/ }));
    await waitFor(() => expect(within(recent()).queryAllByRole("button", { name: "Delete time entry" })).toHaveLength(before - 1));
    await waitFor(() => expect(screen.getByRole("button", { name: "Start timer" })).toHaveFocus(), { onTimeout: (e) => new Error(`${e.message}\nfocus on: ${document.activeElement?.outerHTML.slice(0, 200)}`) });
  });
});

describe("the skip link and the shortcuts", { timeout: 20_000 }, () => {
  it("offers a skip link first that moves the focus to the main content", async () => {
    const { user } = renderApp();
    await user.tab();
    const skip = screen.getByRole("link", { name: "Skip to main content" });
    expect(skip).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("main")).toHaveFocus();
  });

  it("opens a new entry with N, but not while typing in a field", async () => {
    const { user } = renderApp();
    const description = await screen.findByPlaceholderText("What are you working on? (optional)");
    await user.type(description, "Notes");
    expect(description).toHaveValue("Notes");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await user.click(screen.getByRole("heading", { level: 1, name: "Overview" }));
    await user.keyboard("n");
    expect(await screen.findByRole("dialog")).toHaveTextContent("Add time entry");
  });

  it.each([
    ["/", "Overview", "Find a project"],
    ["{Control>}f{/Control}", "Overview", "Find a project"],
    ["/", "Time entries", "Search entries"],
    ["{Control>}f{/Control}", "Time entries", "Search entries"],
  ])("%s on %s focuses %s", async (keys, view, field) => {
    const { user } = renderApp();
    if (view !== "Overview") await user.click(within(nav()).getByRole("button", { name: new RegExp(`^${view}`) }));
    await user.click(screen.getByRole("heading", { level: 1 }));
    await user.keyboard(keys);
    await waitFor(() => expect(screen.getByRole("searchbox", { name: field })).toHaveFocus());
    expect(screen.getByRole("searchbox", { name: field })).toHaveValue("");
  });

  it("starts with Ctrl+Enter in the timer card's field and stops with Space on the card", async () => {
    const { user } = renderApp();
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(within(select).getAllByRole("option").length).toBeGreaterThan(1));
    await user.selectOptions(select, "p-1");
    await user.type(screen.getByPlaceholderText("What are you working on? (optional)"), "Layout{Control>}{Enter}{/Control}");
    expect(await screen.findByRole("button", { name: "Stop & save entry" })).toHaveAttribute("aria-keyshortcuts", "Control+Enter");
    const card = screen.getByRole("region", { name: "Timer" });
    card.focus();
    await user.keyboard(" ");
    expect(await within(card).findByRole("button", { name: "Start timer" })).toBeInTheDocument();
    expect(await within(recent()).findAllByText("Layout")).not.toHaveLength(0);
  });
});
