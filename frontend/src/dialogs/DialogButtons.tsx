import * as Dialog from "@radix-ui/react-dialog";
import { Check, X } from "lucide-react";
import type { ReactNode, RefObject } from "react";
import { useUiActions } from "../frame/ui-state";

interface FormDialogProps {
  open: boolean;
  onClose(): void;
  /** The field that has the keyboard focus when the dialog opens (not the × in the corner). */
  initialFocus: RefObject<HTMLElement | null>;
  /** False when the dialog has no line under its title. */
  described?: boolean;
  children: ReactNode;
}

/** The modal panel of an editing dialog; clicking the backdrop does not close it. */
export function FormDialog({ open, onClose, initialFocus, described = true, children }: FormDialogProps) {
  const { returnFocus } = useUiActions();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog form-dialog"
          {...(described ? {} : { "aria-describedby": undefined })}
          onInteractOutside={(e) => e.preventDefault()}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            initialFocus.current?.focus();
          }}
          onCloseAutoFocus={(e) => {
            e.preventDefault();
            returnFocus();
          }}
        >
          {open && children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The head of an editing dialog: the close button in the corner, the title and an optional line. */
export function DialogHeading({ title, description }: { title: string; description?: string }) {
  return (
    <>
      <Dialog.Close asChild>
        <button type="button" className="icon-btn icon-btn-sm dialog-close" aria-label="Close">
          <X size={16} aria-hidden="true" />
        </button>
      </Dialog.Close>
      <Dialog.Title className="dialog-title">{title}</Dialog.Title>
      {description ? <Dialog.Description className="dialog-text">{description}</Dialog.Description> : null}
    </>
  );
}

/** The footer of an editing dialog: "Cancel" closes it, the submit button saves the form. */
export function DialogButtons({ saving, submitLabel }: { saving: boolean; submitLabel: string }) {
  return (
    <div className="dialog-buttons">
      <Dialog.Close asChild>
        <button type="button" className="btn btn-outline">
          Cancel
        </button>
      </Dialog.Close>
      <button type="submit" className="btn" disabled={saving}>
        <Check size={16} aria-hidden="true" />
        {submitLabel}
      </button>
    </div>
  );
}
