// The main window's notice line as the action hooks see it: a failed action reports
// its message here. The frame owns the text (frame/ui-state.tsx).

import { createContext, useContext } from "react";
import type { ErrorKind } from "../bridge";

/** A failed action's text, its kind when the service named one, and the JSON key of the field
 *  a refusal is about (bridge.ts). */
export type ReportError = (message: string, kind?: ErrorKind, field?: string) => void;

export const NoticeContext = createContext<ReportError | null>(null);

/** Where a failed action's message goes: the caller's handler, else the notice line. */
export function useErrorReporter(onError?: ReportError): ReportError {
  const notice = useContext(NoticeContext);
  return onError ?? notice ?? (() => {});
}
