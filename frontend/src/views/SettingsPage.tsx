// View `settings` — not built yet: global rate, backups, import/restore.
// The frame (src/shell/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/shell/MainWindowContext.ts).

export function SettingsPage() {
  return null;
}
