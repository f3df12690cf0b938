import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { serviceError } from "../bridge";
import { PreviewStore } from "../api/preview";
import type { Project } from "../api/types";
import { renderApp } from "../test/render";
import { projectTimerButton } from "./ProjectPage";
import { MESSAGES } from "../api/messages";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
/** The projects page's card (the sidebar lists projects under the same names). */
const card = () => screen.getByRole("region", { name: "Projects" });

async function openProjects() {
  const app = renderApp();
  await app.user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
  await within(card()).findByRole("button", { name: "Website redesign" });
  return app;
}

describe("projects page", { timeout: 20_000 }, () => {
  it("lists the projects with totals, rates and status, and filters them by the search", async () => {
    const { user } = await openProjects();
    expect(screen.getByText("3 projects")).toBeInTheDocument();
    expect(screen.getByText("18.5h")).toBeInTheDocument();
    expect(screen.getByText("$95.00/hr")).toBeInTheDocument();
    // no own rate: the global rate
    expect(screen.getAllByText("$75.00/hr")).toHaveLength(2);
    expect(screen.getAllByText("Active")).toHaveLength(3);

    const search = screen.getByPlaceholderText("Find a project");
    expect(search).toHaveAttribute("id", "project-search");
    await user.type(search, "LOGO");
    expect(screen.getByText("1 projects")).toBeInTheDocument();
    expect(within(card()).getByRole("button", { name: "Brand guidelines" })).toBeInTheDocument();
    expect(within(card()).queryByRole("button", { name: "Website redesign" })).not.toBeInTheDocument();

    await user.type(search, "zzz");
    expect(screen.getByText("No matches")).toBeInTheDocument();
    expect(screen.getByText("Try another search.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Create project" }));
    expect(screen.getByRole("dialog", { name: "Create a project" })).toBeInTheDocument();
  });

  it("creates a project with a rate in dollars saved as cents", async () => {
    const store = new PreviewStore();
    const api = createPreviewApi(store);
    const save = vi.spyOn(api, "saveProject");
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
    await user.click(screen.getByRole("button", { name: "New project" }));
    const dialog = screen.getByRole("dialog", { name: "Create a project" });
    const name = within(dialog).getByLabelText("Project name");
    expect(name).toHaveFocus();
    expect(within(dialog).getByText("Optional · Default: $75.00/hr")).toBeInTheDocument();
    await user.type(name, "Kitchen app");
    await user.type(within(dialog).getByPlaceholderText("What are you working on?"), "Recipes");
    await user.type(within(dialog).getByRole("textbox", { name: /^Hourly rate/ }), "85.5");
    await user.click(within(dialog).getByRole("button", { name: "Create project" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenCalledWith(expect.objectContaining({ name: "Kitchen app", description: "Recipes", rateCents: 8550 }));
    expect(await screen.findByText("$85.50/hr")).toBeInTheDocument();
    expect(screen.getByText("4 projects")).toBeInTheDocument();
  });

  it("keeps the dialog open and shows the failure in the notice line", async () => {
    const api = createPreviewApi(new PreviewStore());
    vi.spyOn(api, "saveProject").mockRejectedValueOnce(new Error("Enter a project name.")).mockRejectedValueOnce(new Error(""));
    const { user } = renderApp({ api });
    await user.click(screen.getByRole("button", { name: "New project" }));
    const dialog = screen.getByRole("dialog", { name: "Create a project" });
    await user.type(within(dialog).getByLabelText("Project name"), "   ");
    await user.click(within(dialog).getByRole("button", { name: "Create project" }));
    expect(await screen.findByText("Enter a project name.")).toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Create a project" })).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Create project" }));
    expect(await screen.findByText("Could not save project")).toBeInTheDocument();
  });

  it("shows its own rules and the service's refusals next to the field, inside the dialog", async () => {
    const api = createPreviewApi(new PreviewStore());
    const save = vi
      .spyOn(api, "saveProject")
      .mockRejectedValueOnce(serviceError("save project: UNIQUE constraint failed: projects.name", "conflict", "name"))
      .mockRejectedValueOnce(new Error("database is locked"));
    const { user } = renderApp({ api });
    await user.click(screen.getByRole("button", { name: "New project" }));
    const dialog = screen.getByRole("dialog", { name: "Create a project" });
    expect(dialog.querySelector("form")).toHaveAttribute("novalidate");
    const name = within(dialog).getByLabelText("Project name");
    const rate = within(dialog).getByRole("textbox", { name: /^Hourly rate/ });

    const cases: [string, string, HTMLElement, string][] = [
      ["", "", name, MESSAGES.enterProjectName],
      ["Site", "-5", rate, MESSAGES.rateNegative],
      ["Site", "100000.01", rate, MESSAGES.rateTooHigh],
      ["Site", "12.345", rate, "Enter the rate with at most two decimals."],
      ["Site", "1,234.50", rate, "Enter the rate as a number, such as 85.50 or 85,50."],
    ];
    for (const [typedName, typedRate, field, message] of cases) {
      await user.clear(name);
      if (typedName) await user.type(name, typedName);
      await user.clear(rate);
      if (typedRate) await user.type(rate, typedRate);
      await user.click(within(dialog).getByRole("button", { name: "Create project" }));
      expect(field).toHaveAttribute("aria-invalid", "true");
      expect(field).toHaveAccessibleDescription(message);
    }
    expect(save).not.toHaveBeenCalled();

    await user.clear(rate);
    await user.click(within(dialog).getByRole("button", { name: "Create project" }));
    // told by the failure's kind and field, said in the page's words, under the name
    await waitFor(() => expect(name).toHaveAccessibleDescription("A project with this name already exists."));
    expect(within(dialog).queryByText(/UNIQUE/)).not.toBeInTheDocument();
    expect(rate).not.toHaveAttribute("aria-invalid");
    // a refusal about no one field stands above the buttons
    await user.click(within(dialog).getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(within(dialog).getByRole("alert")).toHaveTextContent("database is locked"));
    expect(name).not.toHaveAttribute("aria-invalid");
    // the notice line behind the backdrop stays empty
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("");
  });

  it("reads a decimal comma, says what will be saved, and asks before a rate ten times the current one", async () => {
    const api = createPreviewApi(new PreviewStore());
    const save = vi.spyOn(api, "saveProject");
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
    await user.click(await screen.findByRole("button", { name: "Actions for Website redesign" }));
    await user.click(await screen.findByRole("menuitem", { name: "Edit" }));
    const dialog = screen.getByRole("dialog", { name: "Edit project" });
    const rate = within(dialog).getByRole("textbox", { name: /^Hourly rate/ });

    await user.clear(rate);
    await user.type(rate, "85,5");
    expect(rate).toHaveAccessibleDescription("Saves $85.50/hr");
    await user.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(expect.objectContaining({ id: "p-1", rateCents: 8550 }));

    // $85.50 → $855.00: asked first, saved on the second press
    await user.click(await screen.findByRole("button", { name: "Actions for Website redesign" }));
    await user.click(await screen.findByRole("menuitem", { name: "Edit" }));
    const again = screen.getByRole("dialog", { name: "Edit project" });
    const field = within(again).getByRole("textbox", { name: /^Hourly rate/ });
    await user.clear(field);
    await user.type(field, "855");
    await user.click(within(again).getByRole("button", { name: "Save changes" }));
    expect(within(again).getByRole("alert")).toHaveTextContent(
      "$855.00/hr is more than twice the current rate of $85.50/hr. Press “Save changes” again to save it.",
    );
    expect(save).toHaveBeenCalledTimes(1);
    await user.click(within(again).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(expect.objectContaining({ id: "p-1", rateCents: 85500 }));
  });

  it("counts the name and description in bytes as the service does, and stops at the limit", async () => {
    const { user } = renderApp();
    await user.click(screen.getByRole("button", { name: "New project" }));
    const dialog = screen.getByRole("dialog", { name: "Create a project" });
    const name = within(dialog).getByLabelText("Project name");
    expect(within(dialog).getByText("0 / 120 bytes")).toBeInTheDocument();
    // 61 Cyrillic letters are 122 bytes: the 61st does not get in
    await user.type(name, "Ж".repeat(61));
    expect(name).toHaveValue("Ж".repeat(60));
    expect(within(dialog).getByText("120 / 120 bytes")).toBeInTheDocument();
    await user.type(within(dialog).getByPlaceholderText("What are you working on?"), "Привет");
    expect(within(dialog).getByText("12 / 2,000 bytes")).toBeInTheDocument();
  });

  it("edits a project: prefilled fields, cleared rate follows the global rate", async () => {
    const api = createPreviewApi(new PreviewStore());
    const save = vi.spyOn(api, "saveProject");
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
    await user.click(await screen.findByRole("button", { name: "Actions for Website redesign" }));
    await user.click(await screen.findByRole("menuitem", { name: "Edit" }));
    const dialog = screen.getByRole("dialog", { name: "Edit project" });
    expect(within(dialog).getByLabelText("Project name")).toHaveValue("Website redesign");
    const rate = within(dialog).getByRole("textbox", { name: /^Hourly rate/ });
    expect(rate).toHaveValue("95.00");
    await user.clear(rate);
    await user.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenCalledWith(expect.objectContaining({ id: "p-1", rateCents: null }));
    expect(await screen.findAllByText("$75.00/hr")).toHaveLength(3);
  });

  it("archives and restores a project from its menu, without confirmation", async () => {
    const { user } = await openProjects();
    await user.click(screen.getByRole("button", { name: "Actions for Client support" }));
    await user.click(await screen.findByRole("menuitem", { name: "Archive" }));
    const row = () => within(card()).getByRole("button", { name: "Client support" }).closest("li")!;
    await waitFor(() => expect(row()).toHaveClass("archived"));
    expect(within(row()).getByText("Archived")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Actions for Client support" }));
    await user.click(await screen.findByRole("menuitem", { name: "Restore" }));
    await waitFor(() => expect(row()).not.toHaveClass("archived"));
  });

  it("deletes the open project after confirmation and returns to the list", async () => {
    const { user } = await openProjects();
    await user.click(within(card()).getByRole("button", { name: "Brand guidelines" }));
    expect(await screen.findByRole("heading", { level: 2, name: "Brand guidelines" })).toBeInTheDocument();
    expect(screen.getByText("12h 15m")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "← Projects" }));
    await user.click(screen.getByRole("button", { name: "Actions for Brand guidelines" }));
    await user.click(await screen.findByRole("menuitem", { name: "Delete" }));
    const confirm = screen.getByRole("dialog", { name: "Delete project?" });
    expect(confirm).toHaveTextContent("Delete Brand guidelines and all its time entries? This cannot be undone.");
    await user.click(within(confirm).getByRole("button", { name: "Delete project" }));
    await waitFor(() => expect(within(card()).queryByRole("button", { name: "Brand guidelines" })).not.toBeInTheDocument());
    expect(within(nav()).queryByRole("button", { name: "Brand guidelines" })).not.toBeInTheDocument();
    expect(screen.getByText("2 projects")).toBeInTheDocument();
  });
});

describe("project page timer button", () => {
  const project = (archived = false): Pick<Project, "id" | "archived"> => ({ id: "p-1", archived });
  it.each([
    ["no timer", project(), null, false, "Start timer", false],
    ["start in flight", project(), null, true, "Start timer", true],
    ["archived project", project(true), null, false, "Start timer", true],
    ["timer on this project", project(), { projectId: "p-1" }, false, "Stop timer", false],
    ["timer on another project", project(), { projectId: "p-2" }, false, "Start timer", true],
  ])("%s", (_case, p, timer, pending, label, disabled) => {
    expect(projectTimerButton(p, timer, pending)).toEqual({ label, disabled });
  });
});

describe("a project's own rounding rule", { timeout: 30_000 }, () => {
  it("is set in the project dialog and put back on the default with “Use the default”", async () => {
    const store = new PreviewStore();
    store.setRoundingRule("", { mode: "up", minutes: 15, per: "entry" });
    const api = createPreviewApi(store);
    const set = vi.spyOn(api, "setRoundingRule");
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));

    const edit = async () => {
      await user.click(await screen.findByRole("button", { name: "Actions for Website redesign" }));
      await user.click(await screen.findByRole("menuitem", { name: "Edit" }));
      return screen.getByRole("dialog", { name: "Edit project" });
    };
    let dialog = await edit();
    const mode = within(dialog).getByRole("combobox", { name: "Rounding" });
    // The default is named in its option.
    expect(mode).toHaveDisplayValue("Use the default (Up to 15 min, each entry)");
    await user.selectOptions(mode, "down");
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Rounding step" }), "6");
    await user.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(set).toHaveBeenLastCalledWith("p-1", { mode: "down", minutes: 6, per: "entry" });

    dialog = await edit();
    expect(within(dialog).getByRole("combobox", { name: "Rounding" })).toHaveValue("down");
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Rounding" }), "default");
    await user.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(set).toHaveBeenLastCalledWith("p-1", null);
    expect(store.roundingRules().projects).toEqual([]);

    // Saving without touching the rule sends no rule.
    set.mockClear();
    dialog = await edit();
    await user.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(set).not.toHaveBeenCalled();
  });
});
