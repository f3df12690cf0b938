// The main window's notice line as the action hooks see it: a failed action reports
// its message here. The frame owns the text (frame/ui-state.tsx).

import { createContext, useContext } from "react";

export type ReportError = (message: string) => void;

export const NoticeContext = createContext<ReportError | null>(null);

/** Where a failed action's message goes: the caller's handler, else the notice line. */
export function useErrorReporter(onError?: ReportError): ReportError {
  const notice = useContext(NoticeContext);
  return onError ?? notice ?? (() => {});
}
