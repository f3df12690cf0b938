// View `entries` — not built yet: the paged, filtered entry table (queryKeys.entryPage).
// The frame (src/shell/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/shell/MainWindowContext.ts).

export function EntriesPage() {
  return null;
}
