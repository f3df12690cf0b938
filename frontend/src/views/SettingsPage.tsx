// View `settings` — not built yet: global rate, backups, import/restore.
// The frame (src/frame/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Data comes from the query and action hooks of src/data/, view and dialog state from
// src/frame/ui-state.tsx; a page never calls the service itself.

export function SettingsPage() {
  return null;
}
