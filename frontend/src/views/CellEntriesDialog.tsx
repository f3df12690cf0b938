// The entries behind one cell of the week grid: that project's entries on that day, unclipped,
// with the entry list's edit and delete actions and "Add entry" for the day.

import * as Dialog from "@radix-ui/react-dialog";
import { Plus, X } from "lucide-react";
import { EntryRowList } from "../components/EntryRowList";
import { LoadState } from "../components/LoadState";
import { useEntryPageQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { formatTopBarDate } from "../lib/format";

export interface CellRef {
  projectId: string;
  projectName: string;
  dayStart: Date;
  dayEnd: Date;
}

export function CellEntriesDialog({ cell, onClose }: { cell: CellRef | null; onClose(): void }) {
  return (
    <Dialog.Root open={cell !== null} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog cell-entries-dialog" aria-describedby={undefined}>
          {cell && <CellEntries cell={cell} onClose={onClose} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function CellEntries({ cell, onClose }: { cell: CellRef; onClose(): void }) {
  const ui = useUiActions();
  const query = useEntryPageQuery({
    projectId: cell.projectId,
    search: "",
    from: cell.dayStart.toISOString(),
    to: cell.dayEnd.toISOString(),
    page: 1,
    pageSize: 100,
  });
  const nine = new Date(cell.dayStart.getFullYear(), cell.dayStart.getMonth(), cell.dayStart.getDate(), 9);
  return (
    <>
      <Dialog.Close asChild>
        <button type="button" className="icon-btn icon-btn-sm dialog-close" aria-label="Close">
          <X size={16} aria-hidden="true" />
        </button>
      </Dialog.Close>
      <Dialog.Title className="dialog-title truncate" title={cell.projectName}>
        {cell.projectName} · {formatTopBarDate(cell.dayStart)}
      </Dialog.Title>
      <LoadState query={query} what="entries">
        <EntryRowList
          entries={query.data?.items ?? []}
          onEdit={(entry) => {
            onClose();
            ui.openEntryDialog(entry);
          }}
          onDelete={(entry) => {
            onClose();
            ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id });
          }}
        />
      </LoadState>
      <div className="dialog-buttons">
        <button
          type="button"
          className="btn"
          onClick={() => {
            onClose();
            ui.openEntryDialog(null, cell.projectId, {
              startedAt: nine.toISOString(),
              endedAt: new Date(nine.getTime() + 3_600_000).toISOString(),
            });
          }}
        >
          <Plus size={16} aria-hidden="true" />
          Add entry
        </button>
      </div>
    </>
  );
}
