import * as Dialog from "@radix-ui/react-dialog";
import { Check } from "lucide-react";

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
