// The service's method table as the pages see it: names, argument types and result
// types, kept in methods.json (a service test writes the same file from the table
// the bridge dispatches, so both sides fail when they drift apart).

import methods from "./methods.json";

export type MethodName = keyof typeof methods;

export interface MethodSignature {
  /** "string", "integer", "boolean" or a record name ("Project", "Entry", …). */
  args: readonly string[];
  /** A type name, "X[]" for a list, "X|null" when it may be absent, "null" for no result. */
  result: string;
}

export const METHODS: Readonly<Record<MethodName, MethodSignature>> = methods;
