// The edit and delete icon buttons at the end of an entry row.

import { Pencil, Trash2 } from "lucide-react";
import { Tooltip } from "./Tooltip";

interface Props {
  editTooltip: string;
  editLabel: string;
  deleteTooltip: string;
  deleteLabel: string;
  /** Without it there is no edit button. */
  onEdit?: () => void;
  onDelete: () => void;
  className?: string;
}

export function RowActions({ editTooltip, editLabel, deleteTooltip, deleteLabel, onEdit, onDelete, className }: Props) {
  return (
    <span className={className ? `row-actions ${className}` : "row-actions"}>
      {onEdit && (
        <Tooltip label={editTooltip}>
          <button type="button" className="icon-btn icon-btn-sm" aria-label={editLabel} onClick={onEdit}>
            <Pencil size={15} aria-hidden="true" />
          </button>
        </Tooltip>
      )}
      <Tooltip label={deleteTooltip}>
        <button type="button" className="icon-btn icon-btn-sm danger" aria-label={deleteLabel} onClick={onDelete}>
          <Trash2 size={15} aria-hidden="true" />
        </button>
      </Tooltip>
    </span>
  );
}
