// One labelled field of an editing dialog with its refusal shown under it, and the
// refusal that belongs to no one field. Styled by the app, announced as an alert.

import type { ReactNode } from "react";

/** What the field's control needs to be tied to its label and its refusal. */
export interface FieldControlProps {
  id: string;
  "aria-invalid": boolean | undefined;
  "aria-describedby": string | undefined;
}

interface Props {
  id: string;
  label: ReactNode;
  /** The muted words after the label ("(optional)"). */
  muted?: ReactNode;
  /** A live count at the end of the label line ("61 / 120 bytes"). */
  counter?: string;
  /** A line under the field while it has no refusal (what saving will store). */
  hint?: string;
  error?: string;
  children(control: FieldControlProps): ReactNode;
}

export function DialogField({ id, label, muted, counter, hint, error, children }: Props) {
  const errorId = `${id}-error`;
  const hintId = `${id}-hint`;
  // The count is on screen, not in the field's description: read out on every focus it
  // would bury the refusal or the hint.
  const describedBy = error ? errorId : hint ? hintId : undefined;
  return (
    <div className={error ? "field has-error" : "field"}>
      <div className="field-label-line">
        <label className="field-label" htmlFor={id}>
          {label}
          {muted && <span className="field-muted"> {muted}</span>}
        </label>
        {counter && (
          <span className="field-counter tabular">
            {counter}
          </span>
        )}
      </div>
      {children({ id, "aria-invalid": error ? true : undefined, "aria-describedby": describedBy })}
      {error ? (
        <FieldError id={errorId} message={error} />
      ) : (
        hint && (
          <p id={hintId} className="field-hint">
            {hint}
          </p>
        )
      )}
    </div>
  );
}

export function FieldError({ id, message }: { id?: string; message: string }) {
  return (
    <p id={id} className="field-error" role="alert">
      {message}
    </p>
  );
}
