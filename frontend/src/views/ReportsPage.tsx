// View `reports` — not built yet: report period, summary, CSV and PDF.
// The frame (src/frame/MainWindow.tsx) already shows this view's heading; fill in the page here.
// Everything a page needs comes from `useMainWindow()` (src/frame/MainWindowContext.ts).

export function ReportsPage() {
  return null;
}
