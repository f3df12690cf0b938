import { describe, expect, it } from "vitest";
import { entryFormError, entryServiceError, projectFormError, projectServiceError } from "./form-errors";

describe("service refusals in the project dialog", () => {
  it.each([
    ["Enter a project name.", "name"],
    ["Project name or description is too long.", "name"],
    ["Enter a rate of 0 or more.", "rate"],
    ["save project: database is locked", null],
    ["", null],
  ])("%j goes to %s", (message, field) => {
    expect(projectServiceError(message)).toEqual({ field, message });
  });
});

describe("a name taken by another project", () => {
  const unique = "save project: UNIQUE constraint failed: projects.name";
  it("is told by the conflict kind and said in the page's words under the name", () => {
    expect(projectServiceError(unique, "conflict")).toEqual({ field: "name", message: "A project with this name already exists." });
  });
  it("is not guessed from the text: without the kind the service text stays for the whole form", () => {
    expect(projectServiceError(unique)).toEqual({ field: null, message: unique });
    expect(projectServiceError(unique, "internal")).toEqual({ field: null, message: unique });
  });
});

describe("service refusals in the entry dialog", () => {
  it.each([
    ["Choose an active project.", "project"],
    ["Enter a valid start time.", "start"],
    ["End time must be after start time.", "end"],
    ["Description must be 2,000 characters or fewer.", "description"],
    ["Enter a rate of 0 or more.", null],
    ["save entry: disk I/O error", null],
  ])("%j goes to %s", (message, field) => {
    expect(entryServiceError(message)).toEqual({ field, message });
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
