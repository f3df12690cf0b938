// View `settings`: the global rate, and looking after the data: portable export and
// import, complete snapshot backups with their restore, and the CSV export of all entries.

import { Archive, Download, FileSpreadsheet, ShieldCheck, Upload } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { BackupInfo, ImportPreview, RestorePreview, TrackerImportPreview } from "../api/types";
import { useApi } from "../data/api-context";
import { LoadState, loadPhase } from "../components/LoadState";
import { useAwaySettingsAction, useDataActions } from "../data/actions";
import { useSyncOn, withSyncNote } from "../data/sync-on";
import { useAwaySettingsQuery, useBackupsQuery, useSettingsQuery, useTimerQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText, formatBackupDate, formatFileSize } from "../lib/format";
import { rateChangeQuestion, rateSavesText, readRateField, readWholeField, type WholeField } from "../lib/number-input";
import { ReminderCard } from "./ReminderCard";
import { RoundingCard } from "./RoundingCard";
import { SyncCard } from "./SyncCard";
import { TrackerImportDialog } from "./TrackerImportDialog";
import "./settings.css";

export function importText(p: ImportPreview, syncOn = false): string {
  return withSyncNote(
    `This backup has ${p.projectCount} projects and ${p.entryCount} entries. It will replace your current data. A backup copy will be saved first.`,
    syncOn,
  );
}

export function restoreText(p: RestorePreview, syncOn = false): string {
  if (p.currentTimerRunning) return "Stop your running timer before restoring a backup.";
  const text = `Restore ${p.projectCount} projects and ${p.entryCount} entries? Your current data will be backed up first.`;
  return withSyncNote(p.restoresActiveTimer ? text + " The unfinished timer will retain its running or paused state." : text, syncOn);
}

export function SettingsPage() {
  const ui = useUiActions();
  const { settings } = useSettingsQuery();
  const timer = useTimerQuery().data ?? null;
  const backupsQuery = useBackupsQuery();
  const actions = useDataActions();
  const [rateText, setRateText] = useState<string | null>(null);
  // The rate a second press of "Save rate" saves after the question about a large change.
  const [askedRate, setAskedRate] = useState<number | null>(null);
  const api = useApi();
  const [trackerPreview, setTrackerPreview] = useState<TrackerImportPreview | null>(null);
  const [choosingTrackerFile, setChoosingTrackerFile] = useState(false);
  const syncOn = useSyncOn();

  const fail = (fallback: string) => (error: unknown) => ui.showNotice(errorText(error, fallback));

  // An empty field saves 0; a text that is no rate is refused next to the field, never sent.
  const readRate = readRateField(rateText ?? (settings.globalRateCents / 100).toFixed(2));
  const typedCents = readRate.kind === "cents" ? readRate.cents : readRate.kind === "empty" ? 0 : null;
  const rateRefusal = readRate.kind === "refused" ? readRate.message : "";
  const rateQuestion =
    typedCents !== null && typedCents !== settings.globalRateCents ? rateChangeQuestion(typedCents, settings.globalRateCents) : null;

  const saveRate = () => {
    if (typedCents === null) return;
    if (rateQuestion && askedRate !== typedCents) {
      setAskedRate(typedCents);
      return;
    }
    const cents = typedCents;
    setRateText(null);
    setAskedRate(null);
    actions.saveRate.mutate(
      { currency: settings.currency, globalRateCents: cents },
      {
        onSuccess: () => ui.showNotice("Global rate saved. New timers will use this rate."),
        onError: fail("Could not save settings"),
      },
    );
  };

  const runExport = () =>
    actions.exportPortable.mutateAsync().then(
      (text) => {
        if (text === "") return;
        ui.showNotice(actions.desktop ? "Backup exported." : text);
      },
      fail("Export failed"),
    );

  const exportBackup = () => {
    if (timer) {
      ui.askConfirmation({ kind: "exportWithRunningTimer", text: "Your current timer will not be included. Stop it first, or export the backup without it.", onConfirm: runExport });
      return;
    }
    void runExport();
  };

  const importBackup = () =>
    actions.previewImport.mutate(undefined, {
      onSuccess: (preview) => {
        if (preview?.hasBackup) {
          ui.askConfirmation({
            kind: "importBackup",
            text: importText(preview, syncOn),
            onCancel: actions.cancelImport,
            onConfirm: () =>
              actions.confirmImport.mutateAsync().then((text) => ui.showNotice(text), fail("Import failed")),
          });
        } else if (!actions.desktop) {
          ui.showNotice("Open the desktop app to choose a backup.");
        }
      },
      onError: fail("Import failed"),
    });

  // The dry run opens on the computer's time zone; the dialog reads the file again on a change.
  const importFromTracker = () => {
    setChoosingTrackerFile(true);
    api
      .previewTrackerImport("")
      .then((preview) => {
        if (preview.path !== "") setTrackerPreview(preview);
      }, fail("Import failed"))
      .finally(() => setChoosingTrackerFile(false));
  };

  const createBackup = () =>
    actions.createBackup.mutate(undefined, {
      onSuccess: (text) => ui.showNotice(actions.desktop ? "Full backup saved." : text),
      onError: fail("Backup failed"),
    });

  const exportCSV = () =>
    actions.exportCSV.mutate(undefined, {
      onSuccess: (text) => {
        if (text === "") return;
        ui.showNotice(actions.desktop ? "CSV file saved." : text);
      },
      onError: fail("Export failed"),
    });

  const restore = (backup: BackupInfo) =>
    actions.previewRestore.mutate(backup.id, {
      onSuccess: (preview) =>
        ui.askConfirmation({
          kind: "restoreBackup",
          text: restoreText(preview, syncOn),
          confirmDisabled: preview.currentTimerRunning,
          onConfirm: () =>
            actions.restore.mutateAsync(preview.backupId).then((text) => ui.showNotice(text), fail("Could not restore backup.")),
        }),
      onError: fail("Could not open backup."),
    });

  const backups = backupsQuery.backups;

  return (
    <div className="settings-page">
      <div className="settings-cards">
        <div className="settings-column">
          <section className="card settings-card" aria-labelledby="settings-rate-title">
            <h2 id="settings-rate-title">Default rate</h2>
            <p className="settings-line">Used for new entries unless a project has its own rate.</p>
            {/* A text field, read here: a number field drops a decimal comma ("85,5" became
                855), and its own step check would silently block 12.345. */}
            <form
              className="settings-rate-form"
              noValidate
              onSubmit={(event) => {
                event.preventDefault();
                saveRate();
              }}
            >
              <label className="settings-label" htmlFor="global-rate">
                Hourly rate
              </label>
              <div className="settings-rate-field">
                <span className="settings-rate-unit" aria-hidden="true">
                  $
                </span>
                <input
                  id="global-rate"
                  className="input tabular"
                  type="text"
                  inputMode="decimal"
                  autoComplete="off"
                  aria-label="Global hourly rate"
                  aria-invalid={rateRefusal ? true : undefined}
                  aria-describedby={rateRefusal ? "global-rate-error" : rateText !== null ? "global-rate-hint" : undefined}
                  value={rateText ?? (settings.globalRateCents / 100).toFixed(2)}
                  onChange={(event) => {
                    setRateText(event.target.value);
                    setAskedRate(null);
                  }}
                />
                <span className="settings-rate-unit">USD per hour</span>
              </div>
              {rateRefusal ? (
                <p id="global-rate-error" className="field-error" role="alert">
                  {rateRefusal}
                </p>
              ) : (
                rateText !== null &&
                typedCents !== null && (
                  <p id="global-rate-hint" className="field-hint">
                    {rateSavesText(typedCents)}
                  </p>
                )
              )}
              {rateQuestion && askedRate === typedCents && (
                <p className="field-warning" role="alert">
                  {rateQuestion} Press “Save rate” again to save it.
                </p>
              )}
              <button type="submit" className="btn settings-save" disabled={actions.saveRate.isPending}>
                Save rate
              </button>
            </form>
            <p className="settings-footnote">Past entries keep their saved rate.</p>
          </section>

          <AwayCard />
          <RoundingCard />
          <ReminderCard />
        </div>

        <div className="settings-column">
          <section className="card settings-card" aria-labelledby="settings-data-title">
            <h2 id="settings-data-title">Backups and exports</h2>
            <p className="settings-line">Export your data or save a backup.</p>
            <div className="settings-actions">
              <ActionRow icon={<Download size={18} />} title="Export backup" line="Projects, entries and rates" busy={actions.exportPortable.isPending} onClick={exportBackup} />
              <ActionRow icon={<Upload size={18} />} title="Import backup" line="Replace projects, entries and settings" busy={actions.previewImport.isPending || actions.confirmImport.isPending} onClick={importBackup} />
              <ActionRow icon={<Upload size={18} />} title="Import from another tracker" line="CSV or Timewarrior export, checked before anything is added" busy={choosingTrackerFile} onClick={importFromTracker} />
              <ActionRow icon={<Archive size={18} />} title="Save a complete backup" line="Copy all projects and entries" busy={actions.createBackup.isPending} onClick={createBackup} />
              <ActionRow icon={<FileSpreadsheet size={18} />} title="Export CSV" line="Open your entries in a spreadsheet" busy={actions.exportCSV.isPending} onClick={exportCSV} />
            </div>
            {trackerPreview ? <TrackerImportDialog preview={trackerPreview} onClose={() => setTrackerPreview(null)} /> : null}
            <p className="settings-footnote">Automatic copies are kept for 14 days, then four weekly copies.</p>

            <div className="backup-history">
              <div className="backup-history-head">
                <h3 id="saved-backups-title">Saved backups</h3>
                <span className="badge tabular" aria-label="Number of saved backups">
                  {backupsQuery.data ? backups.length : "—"}
                </span>
              </div>
              {loadPhase(backupsQuery) !== "ready" ? (
                <LoadState query={backupsQuery} what="backups" className="backup-empty" />
              ) : backups.length === 0 ? (
                <p className="backup-empty">No backups saved yet.</p>
              ) : (
                <ul className="backup-list" aria-labelledby="saved-backups-title">
                  {backups.map((backup) => (
                    <BackupRow key={backup.id} backup={backup} onRestore={() => restore(backup)} />
                  ))}
                </ul>
              )}
            </div>
          </section>
          <SyncCard />
        </div>
      </div>
      <p className="settings-note">
        <ShieldCheck size={16} aria-hidden="true" />
        Your data stays on this device.
      </p>
    </div>
  );
}

interface ActionRowProps {
  icon: ReactNode;
  title: string;
  line: string;
  /** While its call runs (a file dialog may be open), a second press would queue another. */
  busy: boolean;
  onClick: () => void;
}

function ActionRow({ icon, title, line, busy, onClick }: ActionRowProps) {
  return (
    <button type="button" className="settings-action" disabled={busy} onClick={onClick}>
      <span className="settings-action-icon" aria-hidden="true">
        {icon}
      </span>
      <span className="settings-action-text">
        <Cut className="settings-action-title" text={title} />
        <Cut className="settings-action-line" text={line} />
      </span>
      <span className="settings-action-arrow" aria-hidden="true">
        ↗
      </span>
    </button>
  );
}

function BackupRow({ backup, onRestore }: { backup: BackupInfo; onRestore: () => void }) {
  const when = formatBackupDate(backup.createdAt);
  const detail = `${backup.kind} · ${formatFileSize(backup.sizeBytes)}`;
  return (
    <li className="backup-row">
      <span className="backup-text">
        <Cut className="backup-when tabular" text={when} />
        <Cut className="backup-detail" text={detail} />
      </span>
      <button type="button" className="btn btn-outline btn-sm" onClick={onRestore}>
        Restore
      </button>
    </li>
  );
}

/** One line cut to its width, with the whole text as its tooltip. */
function Cut({ className, text }: { className: string; text: string }) {
  return (
    <span className={`${className} truncate`} title={text}>
      {text}
    </span>
  );
}

const AWAY_REFUSAL = "Enter an away threshold between 0 and 1,440 minutes.";
const LONG_RUN_REFUSAL = "Enter a long-running threshold between 0 and 168 hours.";

/** The line under a threshold field: what saving stores, or its refusal. */
function ThresholdNote({ id, read, unit }: { id: string; read: WholeField | null; unit: string }) {
  if (read === null) return null;
  if (read.kind === "refused")
    return (
      <p id={`${id}-error`} className="field-error" role="alert">
        {read.message}
      </p>
    );
  return (
    <p id={`${id}-hint`} className="field-hint">
      {read.value === 0 ? "Saves 0: this question is off" : `Saves ${read.value} ${unit}`}
    </p>
  );
}

/** The threshold field's ties to its note. */
function noteProps(id: string, read: WholeField | null) {
  if (read === null) return {};
  const refused = read.kind === "refused";
  return { "aria-invalid": refused ? true : undefined, "aria-describedby": `${id}-${refused ? "error" : "hint"}` };
}

/** The away-time guard's two thresholds. */
function AwayCard() {
  const ui = useUiActions();
  const saved = useAwaySettingsQuery().data;
  const save = useAwaySettingsAction();
  const [awayText, setAwayText] = useState<string | null>(null);
  const [longText, setLongText] = useState<string | null>(null);

  const awayRead = awayText === null ? null : readWholeField(awayText, 1440, AWAY_REFUSAL);
  const longRead = longText === null ? null : readWholeField(longText, 168, LONG_RUN_REFUSAL);

  const submit = () => {
    if (awayRead?.kind === "refused" || longRead?.kind === "refused") return;
    const away = awayRead?.value ?? saved?.awayMinutes ?? 10;
    const longRun = longRead?.value ?? saved?.longRunHours ?? 10;
    save.mutate(
      { awayMinutes: away, longRunHours: longRun },
      {
        onSuccess: () => {
          setAwayText(null);
          setLongText(null);
          ui.showNotice("Away-time settings saved.");
        },
        onError: (error) => ui.showNotice(errorText(error, "Could not save the away-time settings.")),
      },
    );
  };

  return (
    <section className="card settings-card" aria-labelledby="settings-away-title">
      <h2 id="settings-away-title">Away time</h2>
      <p className="settings-line">When you come back to a running timer, choose whether the time away counts.</p>
      <form
        className="settings-away-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label className="settings-label" htmlFor="away-minutes">
          Ask after being away for
        </label>
        <div className="settings-rate-field">
          <input
            id="away-minutes"
            className="input tabular settings-away-input"
            type="text"
            inputMode="numeric"
            autoComplete="off"
            {...noteProps("away-minutes", awayRead)}
            value={awayText ?? String(saved?.awayMinutes ?? 10)}
            onChange={(event) => setAwayText(event.target.value)}
          />
          <span className="settings-rate-unit">minutes</span>
        </div>
        <ThresholdNote id="away-minutes" read={awayRead} unit="minutes" />
        <label className="settings-label" htmlFor="long-run-hours">
          Ask when a timer runs longer than
        </label>
        <div className="settings-rate-field">
          <input
            id="long-run-hours"
            className="input tabular settings-away-input"
            type="text"
            inputMode="numeric"
            autoComplete="off"
            {...noteProps("long-run-hours", longRead)}
            value={longText ?? String(saved?.longRunHours ?? 10)}
            onChange={(event) => setLongText(event.target.value)}
          />
          <span className="settings-rate-unit">hours</span>
        </div>
        <ThresholdNote id="long-run-hours" read={longRead} unit="hours" />
        <button type="submit" className="btn settings-save" disabled={save.isPending}>
          Save away settings
        </button>
      </form>
      <p className="settings-footnote">0 turns a question off. Nothing changes until you answer.</p>
    </section>
  );
}
