// The three choices of a rounding rule — how, to how many minutes, and over what — as one
// group of selects. With `allowDefault` the first choice also offers "Use the default", which
// gives null: the project follows the global rule.

import type { RoundingRule } from "../api/types";
import { DEFAULT_ROUNDING_RULE, MODE_LABELS, PER_LABELS, ROUNDING_MINUTES, ROUNDING_MODES, ROUNDING_PER, rounds } from "../lib/rounding";
import type { RoundingField } from "../lib/form-errors";

interface Props {
  id: string;
  rule: RoundingRule | null;
  onChange: (rule: RoundingRule | null) => void;
  /** Offer "Use the default" (null). */
  allowDefault?: boolean;
  /** The rule "Use the default" stands for, named in its option. */
  defaultText?: string;
  disabled?: boolean;
  error?: { field: RoundingField | null; message: string } | null;
}

const USE_DEFAULT = "default";

export function RoundingRuleFields({ id, rule, onChange, allowDefault, defaultText, disabled, error }: Props) {
  const shown = rule ?? DEFAULT_ROUNDING_RULE;
  const errorId = `${id}-error`;
  const invalid = (field: RoundingField) => (error && (error.field === field || error.field === null) ? true : undefined);
  const set = (patch: Partial<RoundingRule>) => onChange({ ...shown, ...patch });
  return (
    <fieldset className="rounding-fields" disabled={disabled} aria-describedby={error ? errorId : undefined}>
      <legend className="settings-label">Rounding</legend>
      <div className="rounding-row">
        <select
          id={`${id}-mode`}
          className="select"
          aria-label="Rounding"
          aria-invalid={invalid("mode")}
          value={rule === null ? USE_DEFAULT : rule.mode}
          onChange={(e) => (e.target.value === USE_DEFAULT ? onChange(null) : set({ mode: e.target.value }))}
        >
          {allowDefault && <option value={USE_DEFAULT}>{defaultText ? `Use the default (${defaultText})` : "Use the default"}</option>}
          {ROUNDING_MODES.map((m) => (
            <option key={m} value={m}>
              {MODE_LABELS[m]}
            </option>
          ))}
        </select>
        {rule !== null && rounds(rule) && (
          <>
            <select
              id={`${id}-minutes`}
              className="select"
              aria-label="Rounding step"
              aria-invalid={invalid("minutes")}
              value={String(rule.minutes)}
              onChange={(e) => set({ minutes: Number(e.target.value) })}
            >
              {ROUNDING_MINUTES.map((m) => (
                <option key={m} value={String(m)}>
                  {m} min
                </option>
              ))}
            </select>
            <select
              id={`${id}-per`}
              className="select"
              aria-label="Rounding applies to"
              aria-invalid={invalid("per")}
              value={rule.per}
              onChange={(e) => set({ per: e.target.value })}
            >
              {ROUNDING_PER.map((p) => (
                <option key={p} value={p}>
                  {PER_LABELS[p]}
                </option>
              ))}
            </select>
          </>
        )}
      </div>
      {error && (
        <p id={errorId} className="field-error" role="alert">
          {error.message}
        </p>
      )}
    </fieldset>
  );
}
