import * as Dialog from "@radix-ui/react-dialog";
import { Check, X } from "lucide-react";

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
