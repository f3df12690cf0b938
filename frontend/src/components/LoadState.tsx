// What a list or figure shows until its data has come: a loading line while the first
// load runs, and the failure with the service's message and a "Retry" button when it
// failed. Only a successful answer reaches the children, so an empty-state text never
// stands in for a failure.

import { RotateCw } from "lucide-react";
import type { ReactNode } from "react";
import { errorText } from "../lib/format";

/** The part of a cached query that decides what is shown. */
export interface LoadingQuery {
  isPending: boolean;
  isError: boolean;
  error: unknown;
  data?: unknown;
  refetch(): unknown;
}

export type LoadPhase = "loading" | "failed" | "ready";

/** Loading until the first answer; failed when the load failed and nothing was loaded
 *  before (a failed reload keeps what is shown). */
export function loadPhase(query: LoadingQuery): LoadPhase {
  if (query.isError && query.data === undefined) return "failed";
  if (query.isPending) return "loading";
  return "ready";
}

/** The first of the queries that is not ready decides; all ready gives "ready". */
export function combinedPhase(...queries: LoadingQuery[]): LoadPhase {
  const phases = queries.map(loadPhase);
  return phases.includes("failed") ? "failed" : phases.includes("loading") ? "loading" : "ready";
}

interface Props {
  /** One query, or several that the content needs all of. */
  query: LoadingQuery | readonly LoadingQuery[];
  /** What is loaded, as it reads after "Loading" and "Couldn't load": "projects", "backups". */
  what: string;
  className?: string;
  /** Shown only once every query answered. */
  children?: ReactNode;
}

export function LoadState({ query, what, className, children }: Props) {
  const queries: readonly LoadingQuery[] = Array.isArray(query) ? query : [query as LoadingQuery];
  const phase = combinedPhase(...queries);
  if (phase === "ready") return <>{children}</>;
  const classes = `load-state${className ? ` ${className}` : ""}`;
  if (phase === "loading") {
    return (
      <p className={classes} aria-busy="true">
        Loading {what}…
      </p>
    );
  }
  const failed = queries.find((q) => loadPhase(q) === "failed")!;
  const message = errorText(failed.error, "The service did not answer.");
  return (
    <div className={`${classes} load-failed`} role="alert">
      <p className="load-failed-title">Couldn't load {what}</p>
      <p className="load-failed-message">{message}</p>
      <button
        type="button"
        className="btn btn-outline btn-sm"
        onClick={() => queries.filter((q) => loadPhase(q) === "failed").forEach((q) => void q.refetch())}
      >
        <RotateCw size={14} aria-hidden="true" />
        Retry
      </button>
    </div>
  );
}
