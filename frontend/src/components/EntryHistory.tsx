// An entry's history inside the entry dialog: each change with its time, its kind in words and
// the fields it changed, before → after. It is read only once the section is opened.

import { useState } from "react";
import { useEntryHistoryQuery } from "../data/queries";
import { formatDateTime, errorText } from "../lib/format";
import { changeKindText, fieldChanges } from "../lib/history";

export function EntryHistory({ entryId }: { entryId: string }) {
  const [open, setOpen] = useState(false);
  const query = useEntryHistoryQuery(entryId, open);
  const changes = query.data ?? [];
  return (
    <details className="entry-history" onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>History</summary>
      {query.isPending && open && <p className="list-status">Loading history…</p>}
      {query.isError && <p className="list-status">{errorText(query.error, "Could not load the history.")}</p>}
      {query.isSuccess && changes.length === 0 && <p className="list-status">No changes recorded yet.</p>}
      {changes.length > 0 && (
        <ol className="history-list" aria-label="Changes, newest first">
          {changes.map((change, i) => (
            <li key={`${change.at}-${i}`} className="history-item">
              <div className="history-head">
                <strong>{changeKindText(change.kind, change.cause)}</strong>
                <time className="muted tabular" dateTime={change.at}>
                  {formatDateTime(change.at)}
                </time>
              </div>
              {change.before && change.after && (
                <ul className="history-fields">
                  {fieldChanges(change).map((f) => (
                    <li key={f.label}>
                      <span className="history-field">{f.label}:</span> <span className="history-before">{f.before}</span>
                      {" → "}
                      <span className="history-after">{f.after}</span>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          ))}
        </ol>
      )}
    </details>
  );
}
