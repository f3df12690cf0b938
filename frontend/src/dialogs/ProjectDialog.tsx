// The project dialog: creates a project or edits one. The backdrop does not close it;
// a refusal is shown inside the dialog, next to the field it is about.

import { useRef, useState, type FormEvent, type RefObject } from "react";
import type { Project } from "../api/types";
import { succeeded, useProjectActions } from "../data/actions";
import { useSettingsQuery } from "../data/queries";
import { useUiActions, useUiState } from "../frame/ui-state";
import { formatMoney } from "../lib/format";
import { projectFormError, projectServiceError, type FormError, type ProjectField } from "../lib/form-errors";
import { parseRateCents, rateFieldText } from "../lib/projects";
import { DialogButtons, DialogHeading, FormDialog } from "./DialogButtons";
import { DialogField, FieldError } from "./DialogField";

export const PROJECT_NAME_MAX = 120;
export const PROJECT_DESCRIPTION_MAX = 2000;

export function ProjectDialog() {
  const { open, project } = useUiState().projectDialog;
  const { closeProjectDialog } = useUiActions();
  const nameRef = useRef<HTMLInputElement>(null);
  return (
    <FormDialog open={open} onClose={closeProjectDialog} initialFocus={nameRef} described={false}>
      <ProjectForm key={project?.id ?? "new"} project={project} nameRef={nameRef} />
    </FormDialog>
  );
}

interface FormProps {
  project: Project | null;
  nameRef: RefObject<HTMLInputElement | null>;
}

function ProjectForm({ project, nameRef }: FormProps) {
  const { closeProjectDialog } = useUiActions();
  const globalRate = useSettingsQuery().settings.globalRateCents;
  const [error, setError] = useState<FormError<ProjectField> | null>(null);
  const { save } = useProjectActions({ onError: (message) => setError(projectServiceError(message)) });
  const [name, setName] = useState(project?.name ?? "");
  const [description, setDescription] = useState(project?.description ?? "");
  const [rate, setRate] = useState(rateFieldText(project?.rateCents));
  const rateRef = useRef<HTMLInputElement>(null);

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const refused = projectFormError(name, rate, !!rateRef.current?.validity.badInput);
    setError(refused);
    if (refused) return;
    const parsed = parseRateCents(rate);
    const saved = save.mutateAsync({
      id: project?.id,
      name,
      description,
      rateCents: parsed.ok ? parsed.cents : null,
      createdAt: project?.createdAt,
    });
    if (await succeeded(saved)) closeProjectDialog();
  };

  const errorOf = (field: ProjectField) => (error?.field === field ? error.message : undefined);

  return (
    <form className="dialog-form" noValidate onSubmit={(e) => void submit(e)}>
      <DialogHeading title={project ? "Edit project" : "Create a project"} />

      <DialogField id="project-name" label="Project name" error={errorOf("name")}>
        {(control) => (
          <input
            {...control}
            ref={nameRef}
            className="input"
            type="text"
            maxLength={PROJECT_NAME_MAX}
            placeholder="e.g. Website redesign"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        )}
      </DialogField>

      <DialogField id="project-description" label="Description" muted="(optional)" error={errorOf("description")}>
        {(control) => (
          <textarea
            {...control}
            className="input textarea"
            rows={3}
            maxLength={PROJECT_DESCRIPTION_MAX}
            placeholder="What are you working on?"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
        )}
      </DialogField>

      <DialogField
        id="project-rate"
        label="Hourly rate"
        muted={`Optional · Default: ${formatMoney(globalRate)}/hr`}
        error={errorOf("rate")}
      >
        {(control) => (
          <span className="money-input">
            <span className="money-sign" aria-hidden="true">
              $
            </span>
            <input
              {...control}
              ref={rateRef}
              className="input"
              type="number"
              min={0}
              step={0.01}
              inputMode="decimal"
              value={rate}
              onChange={(e) => setRate(e.target.value)}
            />
          </span>
        )}
      </DialogField>

      {error && error.field === null && <FieldError message={error.message} />}
      <DialogButtons saving={save.isPending} submitLabel={project ? "Save changes" : "Create project"} />
    </form>
  );
}
