// View `settings` — not built yet: global rate, backups, import/restore.
// The frame (src/frame/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/frame/MainWindowContext.ts).

export function SettingsPage() {
  return null;
}
