// The notice line: announced as a status; stays until dismissed or replaced.

import { X } from "lucide-react";
import { useUiActions, useUiState } from "./ui-state";

export function NoticeLine() {
  const { notice } = useUiState();
  const { dismissNotice } = useUiActions();
  return (
    <div role="status" className={notice ? "notice" : "notice-empty"}>
      {notice && (
        <>
          <span className="notice-text">{notice}</span>
          <button type="button" className="icon-btn icon-btn-sm" aria-label="Dismiss" onClick={() => dismissNotice()}>
            <X size={15} aria-hidden="true" />
          </button>
        </>
      )}
    </div>
  );
}
