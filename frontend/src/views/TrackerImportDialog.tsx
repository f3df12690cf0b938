// The dry run of an import from another tracker: what the file gives (entries, new projects,
// duplicates skipped, every line that can't be read), the time zone its local times are read
// in, the order of day and month when its dates allow both, and what each column holds when
// the header is not recognised. Nothing is written until "Import".

import * as Dialog from "@radix-ui/react-dialog";
import { useQueryClient } from "@tanstack/react-query";
import { Check, X } from "lucide-react";
import { useRef, useState } from "react";
import type { TrackerImportPreview } from "../api/types";
import { useApi } from "../data/api-context";
import { reloadAllData } from "../data/queries";
import { SYNC_ADDS_TEXT, useSyncOn } from "../data/sync-on";
import { useUiActions } from "../frame/ui-state";
import { errorText } from "../lib/format";

/** What a column can hold, as the service names it, with the label the page shows. */
export const COLUMN_ROLES: [string, string][] = [
  ["", "Leave out"],
  ["date", "Date"],
  ["start", "Start"],
  ["end", "End"],
  ["endDate", "End date"],
  ["duration", "Duration"],
  ["project", "Project"],
  ["client", "Client"],
  ["description", "Description"],
  ["tags", "Tags"],
  ["rate", "Hourly rate"],
  ["amount", "Amount"],
  ["billable", "Billable"],
];

const LAYOUTS: Record<string, string> = {
  "hourbeacon-csv": "Hourbeacon CSV export",
  "timewarrior-json": "Timewarrior export",
  "csv-columns": "CSV with recognised columns",
  unrecognised: "CSV with columns to choose",
};

/** The zones the chooser offers: the platform's list, with the preview's own zone in it. */
export function zoneChoices(current: string): string[] {
  const listed =
    typeof Intl.supportedValuesOf === "function" ? (Intl.supportedValuesOf("timeZone") as string[]) : ["UTC"];
  return listed.includes(current) || current === "" ? listed : [current, ...listed];
}

/** One line of the problems list. */
export function problemText(p: { line: number; reason: string }): string {
  return p.line === 0 ? `File: ${p.reason}` : `Line ${p.line}: ${p.reason}`;
}

/** Why "Import" can't be pressed yet, or "" when it can. */
export function importBlocker(p: TrackerImportPreview): string {
  if (p.layout === "unrecognised") return "Choose the columns that hold the project, the start, and the end or the duration.";
  if (p.dateOrderAmbiguous && p.dateOrder === "") return "Choose whether the dates give the day or the month first.";
  if (p.entries === 0) return "There is nothing new to import.";
  return "";
}

interface Props {
  preview: TrackerImportPreview;
  onClose(): void;
}

export function TrackerImportDialog({ preview: first, onClose }: Props) {
  const api = useApi();
  const syncOn = useSyncOn();
  const client = useQueryClient();
  const ui = useUiActions();
  const [preview, setPreview] = useState(first);
  // The columns as the user set them; null while the service's own reading of the header stands.
  const [mapping, setMapping] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const importRef = useRef<HTMLButtonElement>(null);

  const review = (timeZone: string, dateOrder: string, columns: string[] | null) => {
    setBusy(true);
    setError("");
    api
      .reviewTrackerImport(timeZone, dateOrder, columns ?? [])
      .then(setPreview, (e: unknown) => setError(errorText(e, "Could not read the file")))
      .finally(() => setBusy(false));
  };

  const cancel = () => {
    api.cancelTrackerImport().catch(() => {});
    onClose();
  };

  const confirm = () => {
    setBusy(true);
    setError("");
    api.confirmTrackerImport().then(
      (text) => {
        void reloadAllData(client);
        ui.showNotice(text);
        onClose();
      },
      (e: unknown) => {
        setBusy(false);
        setError(errorText(e, "Import failed"));
      },
    );
  };

  const blocker = importBlocker(preview);
  const shownMapping = mapping ?? preview.mapping;
  const moreProblems = preview.problemCount - preview.problems.length;
  const moreProjects = preview.newProjects - preview.newProjectNames.length;

  return (
    <Dialog.Root open onOpenChange={(next) => !next && cancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog form-dialog tracker-import" onInteractOutside={(e) => e.preventDefault()}>
          <Dialog.Close asChild>
            <button type="button" className="icon-btn icon-btn-sm dialog-close" aria-label="Close">
              <X size={16} aria-hidden="true" />
            </button>
          </Dialog.Close>
          <Dialog.Title className="dialog-title">Import from another tracker</Dialog.Title>
          <Dialog.Description className="dialog-text">
            {LAYOUTS[preview.layout] ?? "File"}: {preview.path}
          </Dialog.Description>

          <dl className="tracker-import-counts" aria-label="Dry run">
            <div>
              <dt>Entries to import</dt>
              <dd className="tabular">{preview.entries}</dd>
            </div>
            <div>
              <dt>New projects</dt>
              <dd className="tabular">{preview.newProjects}</dd>
            </div>
            <div>
              <dt>Duplicates skipped</dt>
              <dd className="tabular">{preview.duplicates}</dd>
            </div>
            <div>
              <dt>Lines not imported</dt>
              <dd className="tabular">{preview.problemCount}</dd>
            </div>
          </dl>

          {preview.newProjectNames.length > 0 ? (
            <p className="settings-line" aria-label="New projects">
              {preview.newProjectNames.join(", ")}
              {moreProjects > 0 ? ` and ${moreProjects} more` : ""}
            </p>
          ) : null}

          <label className="tracker-import-field">
            <span>Time zone of times without an offset</span>
            <select
              className="select"
              value={preview.timeZone}
              disabled={busy}
              onChange={(e) => review(e.target.value, preview.dateOrder, mapping)}
            >
              {zoneChoices(preview.timeZone).map((z) => (
                <option key={z} value={z}>
                  {z}
                </option>
              ))}
            </select>
          </label>

          {preview.dateOrderAmbiguous ? (
            <fieldset className="tracker-import-field" aria-label="Date order">
              <legend>The dates could be day first or month first. Which is it?</legend>
              {[
                ["day-first", "Day first (31/12/2025)"],
                ["month-first", "Month first (12/31/2025)"],
              ].map(([value, label]) => (
                <label key={value}>
                  <input
                    type="radio"
                    name="date-order"
                    value={value}
                    checked={preview.dateOrder === value}
                    disabled={busy}
                    onChange={() => review(preview.timeZone, value, mapping)}
                  />
                  {label}
                </label>
              ))}
            </fieldset>
          ) : null}

          {preview.layout === "unrecognised" || mapping !== null ? (
            <fieldset className="tracker-import-field" aria-label="Columns">
              <legend>What each column holds</legend>
              {preview.columns.map((column, i) => (
                <label key={`${i}-${column}`} className="tracker-import-column">
                  <span>{column || `Column ${i + 1}`}</span>
                  <select
                    className="select"
                    value={shownMapping[i] ?? ""}
                    disabled={busy}
                    onChange={(e) => {
                      const next = preview.columns.map((_, k) => (k === i ? e.target.value : shownMapping[k] ?? ""));
                      setMapping(next);
                      review(preview.timeZone, preview.dateOrder, next);
                    }}
                  >
                    {COLUMN_ROLES.map(([value, label]) => (
                      <option key={value} value={value}>
                        {label}
                      </option>
                    ))}
                  </select>
                </label>
              ))}
            </fieldset>
          ) : null}

          {preview.problems.length > 0 ? (
            <section aria-label="Lines not imported">
              <ul className="tracker-import-problems">
                {preview.problems.map((p, i) => (
                  <li key={i}>{problemText(p)}</li>
                ))}
              </ul>
              {moreProblems > 0 ? <p className="settings-footnote">and {moreProblems} more</p> : null}
            </section>
          ) : null}

          {syncOn ? <p className="settings-line">{SYNC_ADDS_TEXT}</p> : null}

          {error || blocker ? (
            <p className="field-error" role="alert">
              {error || blocker}
            </p>
          ) : null}

          <div className="dialog-buttons">
            <button type="button" className="btn btn-outline" onClick={cancel}>
              Cancel
            </button>
            <button ref={importRef} type="button" className="btn" disabled={busy || blocker !== ""} onClick={confirm}>
              <Check size={16} aria-hidden="true" />
              Import
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
