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
  error?: string;
  children(control: FieldControlProps): ReactNode;
}

export function DialogField({ id, label, muted, error, children }: Props) {
  const errorId = `${id}-error`;
  return (
    <div className={error ? "field has-error" : "field"}>
      <label className="field-label" htmlFor={id}>
        {label}
        {muted && <span className="field-muted"> {muted}</span>}
      </label>
      {children({ id, "aria-invalid": error ? true : undefined, "aria-describedby": error ? errorId : undefined })}
      {error && <FieldError id={errorId} message={error} />}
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
