// The compact entry list, used by the overview and the project page.

import { Pencil, Trash2 } from "lucide-react";
import type { Entry } from "../api/types";
import { formatDateTime, formatDuration, formatMoney } from "../lib/format";
import { Tooltip } from "./Tooltip";

interface Props {
  entries: readonly Entry[];
  onEdit?: (entry: Entry) => void;
  onDelete: (entry: Entry) => void;
}

export function EntryRowList({ entries, onEdit, onDelete }: Props) {
  if (entries.length === 0) return <p className="entry-rows-empty">No time entries yet.</p>;
  return (
    <ul className="entry-rows">
      {entries.map((entry, index) => (
        <li key={entry.id} className="entry-row">
          <span className={`entry-stem stem-c${index % 3}`} aria-hidden="true" />
          <div className="entry-main">
            <p className="entry-title">{entry.description || "Time entry"}</p>
            <p className="entry-meta">
              {entry.projectName} · {formatDateTime(entry.startedAt)}
            </p>
          </div>
          <span className="entry-duration tabular">{formatDuration(entry.durationSeconds)}</span>
          <span className="entry-value tabular">{formatMoney(entry.valueCents)}</span>
          <span className="entry-actions">
            {onEdit && (
              <Tooltip label="Edit time entry">
                <button type="button" className="icon-btn icon-btn-sm" aria-label="Edit time entry" onClick={() => onEdit(entry)}>
                  <Pencil size={15} aria-hidden="true" />
                </button>
              </Tooltip>
            )}
            <Tooltip label="Delete time entry">
              <button
                type="button"
                className="icon-btn icon-btn-sm danger"
                aria-label="Delete time entry"
                onClick={() => onDelete(entry)}
              >
                <Trash2 size={15} aria-hidden="true" />
              </button>
            </Tooltip>
          </span>
        </li>
      ))}
    </ul>
  );
}
