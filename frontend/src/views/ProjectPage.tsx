// View `project` — not built yet: one project's totals, timer button and entries (mw.selectedProject; loads useProjectEntries).
// The frame (src/shell/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/shell/MainWindowContext.ts).

export function ProjectPage() {
  return null;
}
