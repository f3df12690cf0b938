// View `projects` — not built yet: the searchable project table (search field id `project-search`, bound to mw.projectSearch).
// The frame (src/shell/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/shell/MainWindowContext.ts).

export function ProjectsPage() {
  return null;
}
