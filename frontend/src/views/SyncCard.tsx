// The settings page's card "Sync between computers": the folder the user's file-sync tool
// keeps in step, this computer's name and id, on and off, a run now, the other computers
// seen, the last problem in words, and the conflicts to look at.

import { FolderOpen, RefreshCw } from "lucide-react";
import { useState } from "react";
import { SYNC_OFF } from "../api/client";
import { errorField } from "../bridge";
import { useSyncActions } from "../data/actions";
import { useSyncStatusQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText, formatDateTime } from "../lib/format";
import { conflictCountText, DEVICE_NAME_MAX, syncStateText } from "../lib/sync";
import { limitUtf8 } from "../lib/text-limits";
import { SyncConflictsDialog } from "./SyncConflictsDialog";

export function SyncCard() {
  const ui = useUiActions();
  const query = useSyncStatusQuery();
  const status = query.data ?? SYNC_OFF;
  const actions = useSyncActions();
  const [nameText, setNameText] = useState<string | null>(null);
  // The folder chosen last, so that sync can be turned back on without the dialog.
  const [lastFolder, setLastFolder] = useState("");
  const [error, setError] = useState<{ field: string; message: string } | null>(null);
  const [listOpen, setListOpen] = useState(false);

  const name = nameText ?? status.deviceName;
  const folder = status.enabled ? status.folder : lastFolder;
  const busy = actions.setFolder.isPending || actions.chooseFolder.isPending;

  const apply = (nextFolder: string, done: string) => {
    setError(null);
    actions.setFolder.mutate(
      { folder: nextFolder, deviceName: name },
      {
        onSuccess: () => {
          if (nextFolder) setLastFolder(nextFolder);
          setNameText(null);
          ui.showNotice(done);
        },
        onError: (e) => setError({ field: errorField(e) ?? "", message: errorText(e, "Could not change the sync settings.") }),
      },
    );
  };

  const choose = () => {
    setError(null);
    actions.chooseFolder.mutate(undefined, {
      onSuccess: (path) => {
        if (path !== "") apply(path, "Sync turned on.");
      },
      onError: (e) => setError({ field: "folder", message: errorText(e, "Could not open the folder dialog.") }),
    });
  };

  const syncNow = () => {
    setError(null);
    actions.syncNow.mutate(undefined, {
      onSuccess: (r) => ui.showNotice(r.applied > 0 ? `Synced: ${r.applied} changes from other computers.` : "Synced."),
      onError: (e) => setError({ field: "", message: errorText(e, "Could not sync.") }),
    });
  };

  const errorFor = (field: string) => (error && error.field === field ? error.message : null);
  const folderError = errorFor("folder");
  const nameError = errorFor("deviceName");
  const otherError = error && !folderError && !nameError ? error.message : null;

  return (
    <section className="card settings-card sync-card" aria-labelledby="settings-sync-title">
      <h2 id="settings-sync-title">Sync between computers</h2>
      <p className="settings-line">
        Keep your data alike on your computers through a folder that a sync tool you already use (Syncthing, Nextcloud,
        Dropbox, a network share) keeps in step. Each computer writes only its own changes there.
      </p>
      <p className="sync-state" aria-live="polite">
        {syncStateText(status)}
      </p>

      <div className="sync-field">
        <span className="settings-label" id="sync-folder-label">
          Sync folder
        </span>
        <div className="sync-folder-row">
          <span className="sync-folder-path" aria-labelledby="sync-folder-label" title={folder || undefined}>
            {folder || "No folder chosen"}
          </span>
          <button type="button" className="btn btn-outline btn-sm" disabled={busy || !actions.desktop} onClick={choose}>
            <FolderOpen size={16} aria-hidden="true" />
            Choose folder…
          </button>
        </div>
        {folderError && (
          <p className="field-error" role="alert">
            {folderError}
          </p>
        )}
      </div>

      <form
        className="settings-away-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          apply(status.enabled ? status.folder : "", "Computer name saved.");
        }}
      >
        <label className="settings-label" htmlFor="sync-device-name">
          This computer’s name
        </label>
        <div className="settings-rate-field">
          <input
            id="sync-device-name"
            className="input"
            type="text"
            autoComplete="off"
            value={name}
            aria-invalid={nameError ? true : undefined}
            aria-describedby={nameError ? "sync-device-name-error" : "sync-device-id"}
            onChange={(e) => {
              setError(null);
              setNameText(limitUtf8(name, e.target.value, DEVICE_NAME_MAX));
            }}
          />
          <button type="submit" className="btn btn-outline btn-sm" disabled={busy || nameText === null}>
            Save name
          </button>
        </div>
        {nameError && (
          <p id="sync-device-name-error" className="field-error" role="alert">
            {nameError}
          </p>
        )}
        <p id="sync-device-id" className="field-hint sync-id">
          This computer’s id: <span className="tabular">{status.deviceId || "—"}</span>
        </p>
      </form>

      <label className="settings-check">
        <input
          type="checkbox"
          checked={status.enabled}
          disabled={busy || (!status.enabled && folder === "")}
          onChange={(e) => apply(e.target.checked ? folder : "", e.target.checked ? "Sync turned on." : "Sync turned off.")}
        />
        Sync this computer
      </label>

      <div className="sync-actions">
        <button type="button" className="btn" disabled={!status.enabled || actions.syncNow.isPending} onClick={syncNow}>
          <RefreshCw size={16} aria-hidden="true" />
          Sync now
        </button>
      </div>

      {(status.problem || otherError) && (
        <p className="field-error sync-problem" role="alert">
          {otherError ?? status.problem}
        </p>
      )}

      <div className="sync-section">
        <h3 className="settings-label" id="sync-devices-title">
          Other computers
        </h3>
        {status.devices.length === 0 ? (
          <p className="settings-line">{status.enabled ? "None seen in the folder yet." : "Shown once sync is on."}</p>
        ) : (
          <ul className="sync-devices" aria-labelledby="sync-devices-title">
            {status.devices.map((d) => (
              <li key={d.deviceId} className="sync-device">
                <span className="sync-device-name">{d.deviceName || d.deviceId}</span>
                <span className="settings-line tabular">{d.lastSeenAt ? `Last wrote ${formatDateTime(d.lastSeenAt)}` : "Nothing read yet"}</span>
              </li>
            ))}
          </ul>
        )}
      </div>

      <div className="sync-section sync-conflicts-line">
        <span className="settings-line">{conflictCountText(status.conflicts)}</span>
        {status.conflicts > 0 && (
          <button type="button" className="btn btn-outline btn-sm" onClick={() => setListOpen(true)}>
            Show conflicts
          </button>
        )}
      </div>
      <SyncConflictsDialog open={listOpen} onClose={() => setListOpen(false)} />

      <p className="settings-footnote">
        Turning sync off stops writing and reading; the journals stay in the folder. Nothing is asked before a sync:
        where two computers changed the same thing, the later change is kept and the other listed here.
      </p>
    </section>
  );
}
