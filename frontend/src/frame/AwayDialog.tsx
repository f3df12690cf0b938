// The main window's question after an absence (or a long-running timer): keep the time,
// remove it, or stop the timer where it began. Closing it without an answer leaves the
// timer running and asks again on the next reload.

import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useState } from "react";
import type { AwaySpan } from "../api/types";
import { useAwayActions } from "../data/actions";
import { useAwaySettingsQuery, usePendingAwayQuery } from "../data/queries";
import { awayChoiceLabels, awayQuestion } from "../lib/away";

/** Seconds tick the "ago" of a long-running question. */
function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const id = setInterval(() => setNow(Date.now()), 15_000);
    return () => clearInterval(id);
  }, [active]);
  return now;
}

export function AwayDialog() {
  const span = usePendingAwayQuery().data ?? null;
  const longRunHours = useAwaySettingsQuery().data?.longRunHours ?? 10;
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [error, setError] = useState("");
  const actions = useAwayActions({ onError: setError });
  const open = span !== null && span.id !== dismissed;
  const now = useNow(open);
  const busy = actions.keep.isPending || actions.remove.isPending || actions.stop.isPending;

  useEffect(() => setError(""), [span?.id]);

  const answer = (run: (span: AwaySpan) => Promise<unknown>) => {
    if (!span) return;
    setError("");
    run(span).catch(() => {});
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && span && setDismissed(span.id)}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog away-dialog" aria-describedby="away-dialog-text" onInteractOutside={(e) => e.preventDefault()}>
          {span && (
            <>
              <Dialog.Title className="dialog-title">{span.kind === "away" ? "Welcome back" : "Still working?"}</Dialog.Title>
              <Dialog.Description id="away-dialog-text" className="dialog-text">
                {awayQuestion(span, now, longRunHours)}
              </Dialog.Description>
              <p className="dialog-text away-dialog-hint">The timer kept running. What should happen to this time?</p>
              {error && (
                <p className="field-error away-dialog-error" role="alert">
                  {error}
                </p>
              )}
              <div className="dialog-buttons away-dialog-buttons">
                <button type="button" className="btn btn-outline" disabled={busy} onClick={() => answer((s) => actions.keep.mutateAsync(s.id))}>
                  {awayChoiceLabels(span).keep}
                </button>
                <button type="button" className="btn btn-outline" disabled={busy} onClick={() => answer((s) => actions.stop.mutateAsync(s.id))}>
                  {awayChoiceLabels(span).stop}
                </button>
                <button type="button" className="btn" disabled={busy} onClick={() => answer((s) => actions.remove.mutateAsync(s.id))}>
                  {awayChoiceLabels(span).remove}
                </button>
              </div>
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
