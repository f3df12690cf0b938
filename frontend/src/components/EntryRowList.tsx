// The compact entry list, used by the overview and the project page.

import type { Entry } from "../api/types";
import { formatDateTime, formatDuration, formatMoney } from "../lib/format";
import { ProjectStem } from "./ProjectDot";
import { RowActions } from "./RowActions";

interface Props {
  entries: readonly Entry[];
  onEdit?: (entry: Entry) => void;
  onDelete: (entry: Entry) => void;
}

export function EntryRowList({ entries, onEdit, onDelete }: Props) {
  if (entries.length === 0) return <p className="entry-rows-empty">No time entries yet.</p>;
  return (
    <ul className="entry-rows">
      {entries.map((entry) => {
        const title = entry.description || "Time entry";
        const meta = `${entry.projectName} · ${formatDateTime(entry.startedAt)}`;
        return (
          <li key={entry.id} className="entry-row">
            <ProjectStem projectId={entry.projectId} />
            <div className="entry-main">
              <p className="entry-title truncate" title={title}>
                {title}
              </p>
              <p className="entry-meta" title={meta}>
                <span className="truncate">{entry.projectName}</span>
                <span className="entry-meta-date">
                  {" · "}
                  {formatDateTime(entry.startedAt)}
                </span>
              </p>
            </div>
            <span className="entry-duration tabular">{formatDuration(entry.durationSeconds)}</span>
            <span className="entry-value tabular">{formatMoney(entry.valueCents)}</span>
            <RowActions
              className="entry-actions"
              editTooltip="Edit time entry"
              editLabel="Edit time entry"
              deleteTooltip="Delete time entry"
              deleteLabel="Delete time entry"
              onEdit={onEdit && (() => onEdit(entry))}
              onDelete={() => onDelete(entry)}
            />
          </li>
        );
      })}
    </ul>
  );
}
