// The service's method table as the pages see it. Both files beside this one are written by a
// service test from the table the bridge dispatches, and that test fails when they drift from
// it: contract.gen.ts, the records and every method's argument and result types, which the
// pages' calls are typed with; and methods.json, the same table as data for checks at run time.

import type { Methods } from "./contract.gen";
import methods from "./methods.json";

export type * from "./contract.gen";

export type MethodName = keyof Methods;

export interface MethodSignature {
  /** "string", "integer", "boolean" or a record name ("Project", "Entry", …). */
  args: readonly string[];
  /** A type name, "X[]" for a list, "X|null" when it may be absent, "null" for no result. */
  result: string;
}

/** True when the two files name the same methods; a file written from another table fails here. */
type SameNames = [keyof typeof methods] extends [MethodName] ? ([MethodName] extends [keyof typeof methods] ? true : false) : false;
export const METHOD_FILES_AGREE: SameNames = true;

export const METHODS: Readonly<Record<MethodName, MethodSignature>> = methods;
