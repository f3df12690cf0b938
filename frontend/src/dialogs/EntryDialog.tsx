// The entry dialog — not built yet.
// State: `useMainWindow().entryDialog` ({ open, entry: null for a new one, preselectProjectId });
// close with `closeEntryDialog()`; save with `api.saveEntry` and then `reloadAll()`.
// The frame renders this component always; render nothing while the dialog is closed.

export function EntryDialog() {
  return null;
}
