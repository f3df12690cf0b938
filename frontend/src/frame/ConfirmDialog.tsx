// The one confirmation dialog. No close button in its corner; closing it
// any other way (escape, a click outside) counts as "Cancel".

import * as Dialog from "@radix-ui/react-dialog";
import { useRef } from "react";
import { useEntryActions, useProjectActions } from "../data/actions";
import { errorText } from "../lib/format";
import { CONFIRMATION_LOOKS, confirmationText, type Confirmation } from "./confirmations";
import { useUiActions, useUiState } from "./ui-state";

export function ConfirmDialog() {
  const { confirmation: c } = useUiState();
  const ui = useUiActions();
  const projects = useProjectActions();
  const entries = useEntryActions();
  // A confirmed deletion takes away the row whose button asked for it.
  const openerGoes = useRef(false);

  const cancel = (pending: Confirmation) => {
    openerGoes.current = false;
    ui.clearConfirmation();
    if ("onCancel" in pending) pending.onCancel?.();
  };

  const confirm = async (pending: Confirmation) => {
    // The confirmation is cleared before its action runs, so a failing action leaves no dialog open.
    openerGoes.current = pending.kind === "deleteEntry" || pending.kind === "deleteProject";
    ui.clearConfirmation();
    switch (pending.kind) {
      case "deleteProject":
        ui.leaveProject(pending.project.id);
        projects.remove.mutate(pending.project.id);
        return;
      case "deleteEntry":
        entries.remove.mutate(pending.entryId);
        return;
      default:
        try {
          await pending.onConfirm();
        } catch (error) {
          ui.showNotice(errorText(error));
        }
    }
  };

  const look = c ? CONFIRMATION_LOOKS[c.kind] : null;
  const disabled = c && "confirmDisabled" in c ? !!c.confirmDisabled : false;

  return (
    <Dialog.Root open={!!c} onOpenChange={(open) => !open && c && cancel(c)}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog confirm-dialog"
          aria-describedby="confirm-dialog-text"
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            ui.returnFocus(openerGoes.current);
          }}
        >
          {c && look && (
            <>
              <Dialog.Title className="dialog-title">{look.title}</Dialog.Title>
              <Dialog.Description id="confirm-dialog-text" className="dialog-text" asChild>
                <div>{confirmationText(c)}</div>
              </Dialog.Description>
              <div className="dialog-buttons">
                <button type="button" className="btn btn-outline" onClick={() => cancel(c)}>
                  Cancel
                </button>
                <button
                  type="button"
                  className={look.destructive ? "btn btn-danger" : "btn"}
                  disabled={disabled}
                  onClick={() => void confirm(c)}
                >
                  {look.confirmLabel}
                </button>
              </div>
            </>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
