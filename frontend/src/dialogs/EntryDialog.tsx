// The entry dialog: adds an entry by hand or edits one, to the minute, with a live
// duration and earnings line. The backdrop does not close it; a failed save keeps it open.

import * as Dialog from "@radix-ui/react-dialog";
import { useState, type FormEvent } from "react";
import type { Entry, Project } from "../api/types";
import { liveCalculation, localMinuteToISO, toLocalMinute } from "../lib/entries";
import { errorText, formatDuration, formatMoney } from "../lib/format";
import { effectiveRate } from "../lib/timer";
import { DialogButtons, DialogHeading } from "./DialogButtons";
import { useMainWindow } from "../frame/MainWindowContext";

export const ENTRY_DESCRIPTION_MAX = 2000;

/** The project a dialog opens with: the entry's, else the preselected one, else the first active one. */
export function initialEntryProject(entry: Entry | null, preselectProjectId: string, activeProjects: readonly Project[]): string {
  if (entry) return entry.projectId;
  if (preselectProjectId) return preselectProjectId;
  return activeProjects[0]?.id ?? "";
}

/** The rate an entry is saved with: an edited entry keeps its own; a new one takes the project's or the global rate. */
export function entryRate(
  entry: Entry | null,
  projectId: string,
  activeProjects: readonly Project[],
  globalRateCents: number,
): number {
  if (entry) return entry.rateCents;
  return effectiveRate(
    activeProjects.find((p) => p.id === projectId),
    globalRateCents,
  );
}

export function EntryDialog() {
  const mw = useMainWindow();
  const { open, entry, preselectProjectId } = mw.entryDialog;
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && mw.closeEntryDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog form-dialog" onInteractOutside={(e) => e.preventDefault()}>
          {open && <EntryForm key={entry?.id ?? `new:${preselectProjectId}`} entry={entry} preselectProjectId={preselectProjectId} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function EntryForm({ entry, preselectProjectId }: { entry: Entry | null; preselectProjectId: string }) {
  const mw = useMainWindow();
  const active = mw.activeProjects;
  const [projectId, setProjectId] = useState(() => initialEntryProject(entry, preselectProjectId, active));
  const [description, setDescription] = useState(entry?.description ?? "");
  const [start, setStart] = useState(entry ? toLocalMinute(entry.startedAt) : "");
  const [end, setEnd] = useState(entry ? toLocalMinute(entry.endedAt) : "");
  const [saving, setSaving] = useState(false);

  const rate = entryRate(entry, projectId, active, mw.settings.globalRateCents);
  const live = liveCalculation(start, end, rate);
  const chosen = active.find((p) => p.id === projectId);

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!projectId || !start || !end) return;
    setSaving(true);
    try {
      await mw.api.saveEntry({
        id: entry?.id ?? "",
        projectId,
        projectName: chosen?.name ?? "",
        description,
        startedAt: localMinuteToISO(start),
        endedAt: localMinuteToISO(end),
        durationSeconds: 0,
        rateCents: rate,
        valueCents: 0,
      });
    } catch (error) {
      mw.showNotice(errorText(error));
      setSaving(false);
      return;
    }
    mw.closeEntryDialog();
    await mw.reloadAll();
  };

  return (
    <form className="dialog-form" onSubmit={(e) => void submit(e)}>
      <DialogHeading
        title={entry ? "Edit time entry" : "Add time entry"}
        description="Enter the start and end times for this work."
      />

      <label className="field">
        <span className="field-label">Project</span>
        <select className="select" required value={projectId} onChange={(e) => setProjectId(e.target.value)}>
          {/* An edited entry of an archived project shows its project without offering it. */}
          {!chosen && (
            <option value={projectId} disabled hidden>
              {entry && projectId === entry.projectId ? entry.projectName : ""}
            </option>
          )}
          {active.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </label>

      <label className="field">
        <span className="field-label">
          Description <span className="field-muted">(optional)</span>
        </span>
        <input
          className="input"
          type="text"
          maxLength={ENTRY_DESCRIPTION_MAX}
          placeholder="What did you work on?"
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </label>

      <div className="field-row">
        <label className="field">
          <span className="field-label">Start</span>
          <input className="input" type="datetime-local" step={60} required value={start} onChange={(e) => setStart(e.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">End</span>
          <input className="input" type="datetime-local" step={60} required value={end} onChange={(e) => setEnd(e.target.value)} />
        </label>
      </div>

      {live && (
        <p className="live-line tabular">
          <span>
            Duration: <strong>{formatDuration(live.seconds)}</strong>
          </span>
          <span>
            Earnings: <strong>{formatMoney(live.cents)}</strong>
          </span>
        </p>
      )}

      <DialogButtons saving={saving} submitLabel={entry ? "Save entry" : "Add entry"} />
    </form>
  );
}
