// "Recently deleted" under the entry table: the entries deleted within the last 30 days, each
// with a Restore action. The list is asked for only once the section is opened, so the entry
// page's own loads never wait for it.

import { useState } from "react";
import { useEntryActions } from "../data/actions";
import { useDeletedEntriesQuery } from "../data/queries";
import { errorText, formatDate, formatDateTime, formatTime } from "../lib/format";
import { shortLabel } from "../lib/text-limits";

export function RecentlyDeleted() {
  const [open, setOpen] = useState(false);
  const query = useDeletedEntriesQuery(open);
  const { restore } = useEntryActions();
  const deleted = query.data ?? [];
  return (
    <details className="card deleted-card" onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>
        Recently deleted
        {query.isSuccess && <span className="muted tabular"> ({deleted.length})</span>}
      </summary>
      <p className="muted deleted-hint">Entries deleted in the last 30 days can be brought back.</p>
      {query.isPending && open && <p className="list-status">Loading deleted entries…</p>}
      {query.isError && <p className="list-status">{errorText(query.error, "Could not load the deleted entries.")}</p>}
      {query.isSuccess && deleted.length === 0 && <p className="list-status">No entries were deleted lately.</p>}
      {deleted.length > 0 && (
        <ul className="deleted-list" aria-label="Recently deleted entries">
          {deleted.map(({ entry, deletedAt }) => {
            const description = entry.description || "Time entry";
            const named = shortLabel(entry.description) || "time entry";
            return (
              <li key={entry.id} className="deleted-row">
                <div className="deleted-text">
                  <span className="truncate" title={description}>
                    {description}
                  </span>
                  <span className="muted truncate" title={entry.projectName}>
                    {entry.projectName || "(deleted project)"} · {formatDate(entry.startedAt)} {formatTime(entry.startedAt)}–
                    {formatTime(entry.endedAt)}
                  </span>
                  <span className="muted tabular">Deleted {formatDateTime(deletedAt)}</span>
                </div>
                <button
                  type="button"
                  className="btn btn-outline btn-sm"
                  aria-label={`Restore ${named}`}
                  disabled={restore.isPending}
                  onClick={() => restore.mutate(entry.id)}
                >
                  Restore
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </details>
  );
}
