// The entry dialog: adds an entry by hand or edits one, to the minute, with a live
// duration and earnings line. The backdrop does not close it; a failed save keeps it
// open with the refusal next to the field it is about.

import { useRef, useState, type FormEvent, type RefObject } from "react";
import type { Entry, Project } from "../api/types";
import { succeeded, useEntryActions } from "../data/actions";
import { useActiveProjects, useSettingsQuery } from "../data/queries";
import { useUiActions, useUiState } from "../frame/ui-state";
import { editedInstant, liveCalculationBetween, toLocalMinute } from "../lib/entries";
import { entryFormError, entryServiceError, type EntryField, type FormError } from "../lib/form-errors";
import { formatDuration, formatMoney } from "../lib/format";
import { effectiveRate } from "../lib/timer";
import { DialogButtons, DialogHeading, FormDialog } from "./DialogButtons";
import { EntryHistory } from "../components/EntryHistory";
import { GrowingTextArea } from "../components/GrowingTextArea";
import { ProjectOptions } from "../components/ProjectOptions";
import { byteCounterText, limitUtf8 } from "../lib/text-limits";
import { DialogField, FieldError } from "./DialogField";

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
  const { open, entry, preselectProjectId, times } = useUiState().entryDialog;
  const { closeEntryDialog } = useUiActions();
  const projectRef = useRef<HTMLSelectElement>(null);
  return (
    <FormDialog open={open} onClose={closeEntryDialog} initialFocus={projectRef}>
      <EntryForm
        key={entry?.id ?? `new:${preselectProjectId}:${times?.startedAt ?? ""}`}
        entry={entry}
        preselectProjectId={preselectProjectId}
        times={times}
        projectRef={projectRef}
      />
    </FormDialog>
  );
}

interface FormProps {
  entry: Entry | null;
  preselectProjectId: string;
  times?: { startedAt: string; endedAt: string };
  projectRef: RefObject<HTMLSelectElement | null>;
}

function EntryForm({ entry, preselectProjectId, times, projectRef }: FormProps) {
  const { closeEntryDialog } = useUiActions();
  const active = useActiveProjects();
  const globalRate = useSettingsQuery().settings.globalRateCents;
  const [error, setError] = useState<FormError<EntryField> | null>(null);
  const { save } = useEntryActions({ onError: (message, kind, field) => setError(entryServiceError({ message, kind, field })) });
  const [projectId, setProjectId] = useState(() => initialEntryProject(entry, preselectProjectId, active));
  const [description, setDescription] = useState(entry?.description ?? "");
  // The fields show the minute; a stored time the user leaves on its minute is saved as stored,
  // seconds included, so editing only the description changes neither duration nor money.
  // A new entry may open with times (an untracked stretch), shown to the minute like any other.
  const [shownStart] = useState(() => toLocalMinute((entry ?? times)?.startedAt ?? "") || "");
  const [shownEnd] = useState(() => toLocalMinute((entry ?? times)?.endedAt ?? "") || "");
  const [start, setStart] = useState(shownStart);
  const [end, setEnd] = useState(shownEnd);
  const startedAt = editedInstant(start, shownStart, entry?.startedAt);
  const endedAt = editedInstant(end, shownEnd, entry?.endedAt);

  const rate = entryRate(entry, projectId, active, globalRate);
  const live = liveCalculationBetween(startedAt, endedAt, rate);
  const chosen = active.find((p) => p.id === projectId);

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const refused = entryFormError(projectId, start, end);
    setError(refused);
    if (refused) return;
    const saved = save.mutateAsync({
      id: entry?.id ?? "",
      projectId,
      projectName: chosen?.name ?? "",
      description,
      startedAt,
      endedAt,
      durationSeconds: 0,
      rateCents: rate,
      valueCents: 0,
    });
    if (await succeeded(saved)) closeEntryDialog();
  };

  const errorOf = (field: EntryField) => (error?.field === field ? error.message : undefined);

  return (
    <form className="dialog-form" noValidate onSubmit={(e) => void submit(e)}>
      <DialogHeading
        title={entry ? "Edit time entry" : "Add time entry"}
        description="Enter the start and end times for this work."
      />

      <DialogField id="entry-project" label="Project" error={errorOf("project")}>
        {(control) => (
          <select {...control} ref={projectRef} className="select" value={projectId} onChange={(e) => setProjectId(e.target.value)}>
            {/* An edited entry of an archived project shows its project without offering it. */}
            {!chosen && (
              <option value={projectId} disabled hidden>
                {entry && projectId === entry.projectId ? entry.projectName : ""}
              </option>
            )}
            <ProjectOptions projects={active} />
          </select>
        )}
      </DialogField>

      <DialogField
        id="entry-description"
        label="Description"
        muted="(optional)"
        counter={byteCounterText(description, ENTRY_DESCRIPTION_MAX)}
        error={errorOf("description")}
      >
        {(control) => (
          <GrowingTextArea
            {...control}
            className="input"
            maxLength={ENTRY_DESCRIPTION_MAX}
            placeholder="What did you work on?"
            value={description}
            onChange={(e) => setDescription(limitUtf8(description, e.target.value, ENTRY_DESCRIPTION_MAX))}
          />
        )}
      </DialogField>

      <div className="field-row">
        <DialogField id="entry-start" label="Start" error={errorOf("start")}>
          {(control) => (
            <input {...control} className="input" type="datetime-local" step={60} value={start} onChange={(e) => setStart(e.target.value)} />
          )}
        </DialogField>
        <DialogField id="entry-end" label="End" error={errorOf("end")}>
          {(control) => (
            <input {...control} className="input" type="datetime-local" step={60} value={end} onChange={(e) => setEnd(e.target.value)} />
          )}
        </DialogField>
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

      {entry && entry.id && <EntryHistory entryId={entry.id} />}

      {error && error.field === null && <FieldError message={error.message} />}
      <DialogButtons saving={save.isPending} submitLabel={entry ? "Save entry" : "Add entry"} />
    </form>
  );
}
