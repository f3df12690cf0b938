// The project dialog — not built yet.
// State: `useMainWindow().projectDialog` ({ open, project: null for a new one });
// close with `closeProjectDialog()`; save with `api.saveProject` and then `reloadAll()`.
// The frame renders this component always; render nothing while the dialog is closed.

export function ProjectDialog() {
  return null;
}
