import { describe, expect, it } from "vitest";
import { MESSAGES } from "../api/messages";
import { entryFormError, entryServiceError, projectFormError, projectServiceError } from "./form-errors";

describe("service refusals in the project dialog", () => {
  it.each([
    ["name", "name"],
    ["description", "description"],
    ["rateCents", "rate"],
    [undefined, null],
    // A key the dialog has no field for, or one that only an object's prototype has.
    ["globalRateCents", null],
    ["constructor", null],
  ])("a refusal about %j goes to %s", (key, field) => {
    const message = "Any text at all";
    expect(projectServiceError({ message, kind: "invalid", field: key })).toEqual({ field, message });
  });

  it("is never placed by its text: a field's own message without a field goes to the whole form", () => {
    for (const message of [MESSAGES.enterProjectName, MESSAGES.rateNegative, MESSAGES.nameOrDescriptionTooLong])
      expect(projectServiceError({ message, kind: "invalid" })).toEqual({ field: null, message });
  });
});

describe("a name taken by another project", () => {
  const unique = "save project: UNIQUE constraint failed: projects.name";
  it("is told by the conflict kind about the name and said in the page's words under the name", () => {
    expect(projectServiceError({ message: unique, kind: "conflict", field: "name" })).toEqual({
      field: "name",
      message: "A project with this name already exists.",
    });
  });
  it("is not guessed: another conflict, or the name without the conflict kind, keeps the service text", () => {
    expect(projectServiceError({ message: unique })).toEqual({ field: null, message: unique });
    expect(projectServiceError({ message: unique, kind: "conflict" })).toEqual({ field: null, message: unique });
    expect(projectServiceError({ message: unique, kind: "internal", field: "name" })).toEqual({ field: "name", message: unique });
  });
});

describe("service refusals in the entry dialog", () => {
  it.each([
    ["projectId", MESSAGES.chooseActiveProject, "project"],
    ["startedAt", MESSAGES.enterValidStart, "start"],
    ["endedAt", MESSAGES.endAfterStart, "end"],
    ["description", MESSAGES.descriptionTooLong, "description"],
    // The dialog shows the rate but does not edit it.
    ["rateCents", MESSAGES.rateNegative, null],
    [undefined, "save entry: disk I/O error", null],
  ])("a refusal about %j goes to %s", (key, message, field) => {
    expect(entryServiceError({ message, kind: "invalid", field: key })).toEqual({ field, message });
  });
});

describe("the project dialog's own rules", () => {
  it.each([
    ["an empty name", "", "", { field: "name", message: "Enter a project name." }],
    ["a name of spaces (the service trims and answers)", "   ", "", null],
    ["no rate", "Site", "", null],
    ["a rate with two decimals", "Site", "85.50", null],
    ["a rate with a decimal comma", "Site", "85,50", null],
    ["a negative rate", "Site", "-1", { field: "rate", message: "Enter a rate of 0 or more." }],
    ["three decimals", "Site", "12.345", { field: "rate", message: "Enter the rate with at most two decimals." }],
    ["three decimals after a comma", "Site", "12,345", { field: "rate", message: "Enter the rate with at most two decimals." }],
    ["text that is no number", "Site", "85 dollars", { field: "rate", message: "Enter the rate as a number, such as 85.50 or 85,50." }],
    ["a grouped number", "Site", "1,234.50", { field: "rate", message: "Enter the rate as a number, such as 85.50 or 85,50." }],
  ])("%s", (_case, name, rate, expected) => {
    expect(projectFormError(name, rate)).toEqual(expected);
  });
});

describe("the entry dialog's own rules", () => {
  it.each([
    ["no project", "", "2025-01-31T09:00", "2025-01-31T10:00", "project"],
    ["no start", "p", "", "2025-01-31T10:00", "start"],
    ["no end", "p", "2025-01-31T09:00", "", "end"],
    ["everything", "p", "2025-01-31T09:00", "2025-01-31T10:00", null],
  ])("%s", (_case, project, start, end, field) => {
    expect(entryFormError(project, start, end)?.field ?? null).toBe(field);
  });
});
