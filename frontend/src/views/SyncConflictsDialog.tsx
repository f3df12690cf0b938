// The sync conflicts: per conflict what was kept and what the other computer had, field by
// field, and the two ways out ("Use the other version", "Keep this").

import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useState } from "react";
import type { SyncConflict } from "../api/types";
import { LoadState } from "../components/LoadState";
import { useSyncActions } from "../data/actions";
import { useSyncConflictsQuery } from "../data/queries";
import { errorText } from "../lib/format";
import { conflictActions, conflictLine, conflictRows, conflictTitle } from "../lib/sync";

export function SyncConflictsDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog sync-conflicts-dialog" aria-describedby="sync-conflicts-line">
          {open && <ConflictList />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function ConflictList() {
  const query = useSyncConflictsQuery();
  const conflicts = query.data ?? [];
  return (
    <>
      <Dialog.Close asChild>
        <button type="button" className="icon-btn icon-btn-sm dialog-close" aria-label="Close">
          <X size={16} aria-hidden="true" />
        </button>
      </Dialog.Close>
      <Dialog.Title className="dialog-title">Sync conflicts</Dialog.Title>
      <p id="sync-conflicts-line" className="settings-line">
        Two computers changed the same thing without seeing each other’s change. The later one was kept; you can use the other
        instead.
      </p>
      <LoadState query={query} what="conflicts">
        {conflicts.length === 0 ? (
          <p className="list-status">No conflicts left.</p>
        ) : (
          <ul className="sync-conflicts" aria-label="Sync conflicts">
            {conflicts.map((c) => (
              <ConflictItem key={c.id} conflict={c} />
            ))}
          </ul>
        )}
      </LoadState>
    </>
  );
}

function ConflictItem({ conflict }: { conflict: SyncConflict }) {
  const { resolve } = useSyncActions();
  const [error, setError] = useState<string | null>(null);
  const title = conflictTitle(conflict);
  const actions = conflictActions(conflict);
  const headingId = `sync-conflict-${conflict.id}`;
  const choose = (choice: "keep" | "other") => {
    setError(null);
    resolve.mutate({ id: conflict.id, choice }, { onError: (e) => setError(errorText(e, "Could not resolve the conflict.")) });
  };
  return (
    <li className="sync-conflict" aria-labelledby={headingId}>
      <h3 id={headingId} className="sync-conflict-title">
        {title}
      </h3>
      <p className="settings-line">{conflictLine(conflict)}</p>
      {/* The choice before the versions: long descriptions make the table tall. */}
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
      <div className="sync-conflict-actions">
        <button type="button" className="btn" disabled={resolve.isPending} aria-label={`${actions.other}: ${title}`} onClick={() => choose("other")}>
          {actions.other}
        </button>
        <button type="button" className="btn btn-outline" disabled={resolve.isPending} aria-label={`${actions.keep}: ${title}`} onClick={() => choose("keep")}>
          {actions.keep}
        </button>
      </div>
      <table className="sync-conflict-table">
        <thead>
          <tr>
            <th scope="col">Field</th>
            <th scope="col">Kept · {conflict.keptFrom}</th>
            <th scope="col">Other · {conflict.otherFrom}</th>
          </tr>
        </thead>
        <tbody>
          {conflictRows(conflict).map((row) => (
            <tr key={row.label} className={row.differs ? "differs" : undefined}>
              <th scope="row">{row.label}</th>
              <td>{row.kept}</td>
              <td>{row.other}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </li>
  );
}
