// A hidden window keeps only what its shown components read. Queries nothing observes (the
// views left earlier: a report's rows, another week, the entries' pages) would otherwise stay
// in memory for the cache's collection time; they are dropped the moment the window hides and
// fetched again if their view comes back.

import type { QueryClient } from "@tanstack/react-query";

/** Drops every unobserved query whenever `doc` becomes hidden; returns the unsubscribe. */
export function releaseUnusedQueriesWhenHidden(queryClient: QueryClient, doc: Document = document): () => void {
  const onChange = () => {
    if (doc.visibilityState === "hidden") queryClient.removeQueries({ type: "inactive" });
  };
  doc.addEventListener("visibilitychange", onChange);
  return () => doc.removeEventListener("visibilitychange", onChange);
}
