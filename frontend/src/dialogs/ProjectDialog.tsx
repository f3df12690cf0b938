// The project dialog: creates a project or edits one. The backdrop does not close it.

import * as Dialog from "@radix-ui/react-dialog";
import { useRef, useState, type FormEvent, type RefObject } from "react";
import type { Project } from "../api/types";
import { errorText, formatMoney } from "../lib/format";
import { parseRateCents, rateFieldText } from "../lib/projects";
import { DialogButtons, DialogHeading } from "./DialogButtons";
import { useMainWindow } from "../frame/MainWindowContext";

export const PROJECT_NAME_MAX = 120;
export const PROJECT_DESCRIPTION_MAX = 2000;

export function ProjectDialog() {
  const mw = useMainWindow();
  const { open, project } = mw.projectDialog;
  const nameRef = useRef<HTMLInputElement>(null);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && mw.closeProjectDialog()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog form-dialog"
          aria-describedby={undefined}
          onInteractOutside={(e) => e.preventDefault()}
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            nameRef.current?.focus();
          }}
        >
          {open && <ProjectForm key={project?.id ?? "new"} project={project} nameRef={nameRef} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

interface FormProps {
  project: Project | null;
  nameRef: RefObject<HTMLInputElement | null>;
}

function ProjectForm({ project, nameRef }: FormProps) {
  const mw = useMainWindow();
  const [name, setName] = useState(project?.name ?? "");
  const [description, setDescription] = useState(project?.description ?? "");
  const [rate, setRate] = useState(rateFieldText(project?.rateCents));
  const [saving, setSaving] = useState(false);

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const parsed = parseRateCents(rate);
    if (!parsed.ok || !e.currentTarget.checkValidity()) return;
    setSaving(true);
    try {
      await mw.api.saveProject({
        id: project?.id,
        name,
        description,
        rateCents: parsed.cents,
        createdAt: project?.createdAt,
      });
    } catch (error) {
      mw.showNotice(errorText(error, "Could not save project"));
      setSaving(false);
      return;
    }
    mw.closeProjectDialog();
    await mw.reloadAll();
  };

  return (
    <form className="dialog-form" onSubmit={(e) => void submit(e)}>
      <DialogHeading title={project ? "Edit project" : "Create a project"} />

      <label className="field">
        <span className="field-label">Project name</span>
        <input
          ref={nameRef}
          className="input"
          type="text"
          required
          maxLength={PROJECT_NAME_MAX}
          placeholder="e.g. Website redesign"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </label>

      <label className="field">
        <span className="field-label">
          Description <span className="field-muted">(optional)</span>
        </span>
        <textarea
          className="input textarea"
          rows={3}
          maxLength={PROJECT_DESCRIPTION_MAX}
          placeholder="What are you working on?"
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </label>

      <label className="field">
        <span className="field-label">
          Hourly rate <span className="field-muted">Optional · Default: {formatMoney(mw.settings.globalRateCents)}/hr</span>
        </span>
        <span className="money-input">
          <span className="money-sign" aria-hidden="true">
            $
          </span>
          <input
            className="input"
            type="number"
            min={0}
            step={0.01}
            inputMode="decimal"
            value={rate}
            onChange={(e) => setRate(e.target.value)}
          />
        </span>
      </label>

      <DialogButtons saving={saving} submitLabel={project ? "Save changes" : "Create project"} />
    </form>
  );
}
