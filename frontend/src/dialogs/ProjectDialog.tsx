// The project dialog: creates a project or edits one. The backdrop does not close it;
// a refusal is shown inside the dialog, next to the field it is about.

import { useRef, useState, type FormEvent, type RefObject } from "react";
import type { Project, RoundingRule } from "../api/types";
import { errorField, errorKind } from "../bridge";
import { RoundingRuleFields } from "../components/RoundingRuleFields";
import { succeeded, useProjectActions, useRoundingRuleAction } from "../data/actions";
import { useRoundingRulesQuery, useSettingsQuery } from "../data/queries";
import { useUiActions, useUiState } from "../frame/ui-state";
import { errorText, formatMoney } from "../lib/format";
import {
  projectFormError,
  projectServiceError,
  roundingServiceError,
  type FormError,
  type ProjectField,
  type RoundingField,
} from "../lib/form-errors";
import { rateChangeQuestion, rateSavesText, readRateField } from "../lib/number-input";
import { rateFieldText } from "../lib/projects";
import { describeRule, ownRule } from "../lib/rounding";
import { byteCounterText, limitUtf8 } from "../lib/text-limits";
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
  const { save } = useProjectActions({ onError: (message, kind, field) => setError(projectServiceError({ message, kind, field })) });
  const [name, setName] = useState(project?.name ?? "");
  const [description, setDescription] = useState(project?.description ?? "");
  const [rate, setRate] = useState(rateFieldText(project?.rateCents));
  // The rate a second press of the submit button saves after the question about a large change.
  const [askedRate, setAskedRate] = useState<number | null>(null);
  // The project's own rounding rule; null follows the default. Undefined until changed here.
  const rules = useRoundingRulesQuery().rules;
  const savedRule = project ? ownRule(rules, project.id) : null;
  const [rule, setRule] = useState<RoundingRule | null | undefined>(undefined);
  const shownRule = rule === undefined ? savedRule : rule;
  const setRounding = useRoundingRuleAction();
  const [roundingError, setRoundingError] = useState<FormError<RoundingField> | null>(null);

  const readRate = readRateField(rate, { twoDecimals: true });
  // What the project bills now: its own rate, else the global one.
  const currentRate = project?.rateCents ?? globalRate;
  const rateHint =
    readRate.kind === "cents" ? rateSavesText(readRate.cents) : readRate.kind === "empty" ? `Uses the default rate, ${formatMoney(globalRate)}/hr` : undefined;
  const liveRateError = readRate.kind === "refused" ? readRate.message : undefined;
  const question = readRate.kind === "cents" && readRate.cents !== project?.rateCents ? rateChangeQuestion(readRate.cents, currentRate) : null;
  const submitLabel = project ? "Save changes" : "Create project";

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const refused = projectFormError(name, rate);
    setError(refused);
    if (refused) return;
    const cents = readRate.kind === "cents" ? readRate.cents : null;
    if (question && cents !== askedRate) {
      setAskedRate(cents);
      return;
    }
    const saved = save.mutateAsync({
      id: project?.id,
      name,
      description,
      rateCents: cents,
      createdAt: project?.createdAt,
    });
    if (!(await succeeded(saved))) return;
    if (rule !== undefined && JSON.stringify(rule) !== JSON.stringify(savedRule)) {
      setRoundingError(null);
      try {
        await setRounding.mutateAsync({ projectId: (await saved).id, rule });
      } catch (e) {
        setRoundingError(
          roundingServiceError({ message: errorText(e, "Could not save the rounding rule."), kind: errorKind(e), field: errorField(e) }),
        );
        return;
      }
    }
    closeProjectDialog();
  };

  const errorOf = (field: ProjectField) => (error?.field === field ? error.message : undefined);

  return (
    <form className="dialog-form" noValidate onSubmit={(e) => void submit(e)}>
      <DialogHeading title={project ? "Edit project" : "Create a project"} />

      <DialogField
        id="project-name"
        label="Project name"
        counter={byteCounterText(name, PROJECT_NAME_MAX)}
        error={errorOf("name")}
      >
        {(control) => (
          <input
            {...control}
            ref={nameRef}
            className="input"
            type="text"
            maxLength={PROJECT_NAME_MAX}
            placeholder="e.g. Website redesign"
            value={name}
            onChange={(e) => setName(limitUtf8(name, e.target.value, PROJECT_NAME_MAX))}
          />
        )}
      </DialogField>

      <DialogField
        id="project-description"
        label="Description"
        muted="(optional)"
        counter={byteCounterText(description, PROJECT_DESCRIPTION_MAX)}
        error={errorOf("description")}
      >
        {(control) => (
          <textarea
            {...control}
            className="input textarea"
            rows={3}
            maxLength={PROJECT_DESCRIPTION_MAX}
            placeholder="What are you working on?"
            value={description}
            onChange={(e) => setDescription(limitUtf8(description, e.target.value, PROJECT_DESCRIPTION_MAX))}
          />
        )}
      </DialogField>

      <DialogField
        id="project-rate"
        label="Hourly rate"
        muted={`Optional · Default: ${formatMoney(globalRate)}/hr`}
        hint={rateHint}
        error={errorOf("rate") ?? liveRateError}
      >
        {(control) => (
          <span className="money-input">
            <span className="money-sign" aria-hidden="true">
              $
            </span>
            {/* A text field: a number field drops a decimal comma ("85,5" became 855). */}
            <input
              {...control}
              className="input"
              type="text"
              inputMode="decimal"
              autoComplete="off"
              value={rate}
              onChange={(e) => {
                setRate(e.target.value);
                setAskedRate(null);
                if (error?.field === "rate") setError(null);
              }}
            />
          </span>
        )}
      </DialogField>

      <RoundingRuleFields
        id="project-rounding"
        rule={shownRule}
        onChange={(r) => setRule(r)}
        allowDefault
        defaultText={describeRule(rules.default)}
        disabled={save.isPending || setRounding.isPending}
        error={roundingError}
      />

      {question && askedRate !== null && (
        <p className="field-warning" role="alert">
          {question} Press “{submitLabel}” again to save it.
        </p>
      )}
      {error && error.field === null && <FieldError message={error.message} />}
      <DialogButtons saving={save.isPending} submitLabel={submitLabel} />
    </form>
  );
}
