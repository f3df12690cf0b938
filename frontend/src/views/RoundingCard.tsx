// The settings page's card for the global rounding rule: how billed time is rounded for every
// project without a rule of its own. Stored durations never change; reports show the billed
// figures beside the worked ones.

import { useState } from "react";
import type { RoundingRule } from "../api/types";
import { errorField, errorKind } from "../bridge";
import { RoundingRuleFields } from "../components/RoundingRuleFields";
import { useRoundingRuleAction } from "../data/actions";
import { useRoundingRulesQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText } from "../lib/format";
import { roundingServiceError, type FormError, type RoundingField } from "../lib/form-errors";

export function RoundingCard() {
  const ui = useUiActions();
  const saved = useRoundingRulesQuery().rules.default;
  const save = useRoundingRuleAction();
  const [edited, setEdited] = useState<RoundingRule | null>(null);
  const [error, setError] = useState<FormError<RoundingField> | null>(null);
  const rule = edited ?? saved;

  const submit = () => {
    setError(null);
    save.mutate(
      { projectId: "", rule },
      {
        onSuccess: () => {
          setEdited(null);
          ui.showNotice("Rounding rule saved.");
        },
        onError: (e) =>
          setError(
            roundingServiceError({
              message: errorText(e, "Could not save the rounding rule."),
              kind: errorKind(e),
              field: errorField(e),
            }),
          ),
      },
    );
  };

  return (
    <section className="card settings-card" aria-labelledby="settings-rounding-title">
      <h2 id="settings-rounding-title">Billing rounding</h2>
      <p className="settings-line">Round billed time for every project without a rule of its own.</p>
      <form
        className="settings-away-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <RoundingRuleFields id="default-rounding" rule={rule} onChange={(r) => setEdited(r)} disabled={save.isPending} error={error} />
        <button type="submit" className="btn settings-save" disabled={save.isPending}>
          Save rounding
        </button>
      </form>
      <p className="settings-footnote">Worked time is kept as tracked; reports show billed time beside it.</p>
    </section>
  );
}
