// The kinds of the one confirmation dialog. A confirmation is main-window
// state: at most one is pending. The backup kinds (settings page) carry their text and
// action, since that page decides them; the two deletion kinds are complete here.

import type { ReactNode } from "react";
import type { Project } from "../api/types";

/** What the settings page's kinds carry: their text, the action to run on confirm, and whether
 *  the confirm button is disabled. */
export interface CustomConfirmation {
  text: ReactNode;
  onConfirm: () => void | Promise<void>;
  /** Runs on "Cancel" (and any other way of closing), e.g. to drop a waiting import. */
  onCancel?: () => void;
  confirmDisabled?: boolean;
}

export type Confirmation =
  | { kind: "deleteProject"; project: Project }
  | { kind: "deleteEntry"; entryId: string }
  | ({ kind: "importBackup" } & CustomConfirmation)
  | ({ kind: "restoreBackup" } & CustomConfirmation)
  | ({ kind: "exportWithRunningTimer" } & CustomConfirmation);

export type ConfirmationKind = Confirmation["kind"];

export interface ConfirmationLook {
  title: string;
  confirmLabel: string;
  destructive: boolean;
}

export const CONFIRMATION_LOOKS: Record<ConfirmationKind, ConfirmationLook> = {
  deleteProject: { title: "Delete project?", confirmLabel: "Delete project", destructive: true },
  deleteEntry: { title: "Delete entry?", confirmLabel: "Delete entry", destructive: true },
  importBackup: { title: "Replace your data?", confirmLabel: "Replace data", destructive: true },
  restoreBackup: { title: "Restore backup?", confirmLabel: "Restore backup", destructive: true },
  exportWithRunningTimer: { title: "Timer is running", confirmLabel: "Export without timer", destructive: false },
};

export function confirmationText(c: Confirmation): ReactNode {
  switch (c.kind) {
    case "deleteProject":
      return "Delete " + c.project.name + " and all its time entries? This cannot be undone.";
    case "deleteEntry":
      return "This time entry will be permanently deleted.";
    default:
      return c.text;
  }
}
