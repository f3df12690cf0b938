import { describe, expect, it } from "vitest";
import { matchingProjects, projectMatches, rateFieldText } from "./projects";

describe("project search", () => {
  const projects = [
    { name: "Website redesign", description: "New marketing site." },
    { name: "Brand guidelines", description: "Rules for the WEB team." },
    { name: "Client support", description: "" },
    { name: "Cat", description: "Dog" },
  ];

  it.each([
    ["web", ["Website redesign", "Brand guidelines"]],
    ["WEB", ["Website redesign", "Brand guidelines"]],
    ["", ["Website redesign", "Brand guidelines", "Client support", "Cat"]],
    // the joining space counts, the text is not trimmed
    ["t d", ["Cat"]],
    [" support", ["Client support"]],
    ["redesign  ", []],
    ["nothing like this", []],
  ])("%j matches %j", (search, names) => {
    expect(matchingProjects(projects, search).map((p) => p.name)).toEqual(names);
  });

  it("matches a single project by its description only", () => {
    expect(projectMatches({ name: "Alpha", description: "Kitchen remodel" }, "REMODEL")).toBe(true);
    expect(projectMatches({ name: "Alpha", description: "Kitchen remodel" }, "alphak")).toBe(false);
  });
});

// Reading the field is lib/number-input.ts (readRateField), tested there.
describe("rate field", () => {
  it.each([
    [null, ""],
    [8550, "85.50"],
    [9500, "95.00"],
    [1, "0.01"],
  ])("%j cents fill the field as %j", (cents, text) => {
    expect(rateFieldText(cents)).toBe(text);
  });
});
