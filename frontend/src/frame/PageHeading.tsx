// The page heading: the view's title, the line under it and its button.

import { Plus } from "lucide-react";
import { Tooltip } from "../components/Tooltip";
import { SHORTCUT_HINTS } from "./shortcuts";
import { useUiActions, useUiState } from "./ui-state";
import { VIEWS } from "./views";

export function PageHeading() {
  const { view } = useUiState();
  const ui = useUiActions();
  const info = VIEWS[view];
  return (
    <div className="page-heading">
      <div>
        <h1>{info.title}</h1>
        <p className="page-heading-line">{info.line}</p>
      </div>
      {info.button === "newProject" && (
        <button type="button" className="btn" onClick={() => ui.openProjectDialog(null)}>
          <Plus size={16} aria-hidden="true" />
          New project
        </button>
      )}
      {info.button === "addTimeEntry" && (
        <Tooltip label={`Add time entry (${SHORTCUT_HINTS.newEntry})`}>
          <button type="button" className="btn" aria-keyshortcuts="N" onClick={() => ui.openEntryDialog(null, "")}>
            <Plus size={16} aria-hidden="true" />
            Add time entry
          </button>
        </Tooltip>
      )}
    </div>
  );
}
