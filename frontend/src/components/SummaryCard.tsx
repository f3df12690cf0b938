// One labelled figure with its icon and caption, as the overview and the reports page show
// them in a row. A long figure ends in an ellipsis, with the whole of it in the tooltip.

import type { ComponentType } from "react";

interface Props {
  label: string;
  icon: ComponentType<{ size?: number; "aria-hidden"?: boolean | "true" }>;
  value: string;
  caption: string;
}

export function SummaryCard({ label, icon: Icon, value, caption }: Props) {
  return (
    <section className="card summary-card" aria-label={label}>
      <div className="summary-head">
        <span className="summary-label">{label}</span>
        <span className="summary-icon">
          <Icon size={16} aria-hidden="true" />
        </span>
      </div>
      <p className="summary-value tabular truncate" title={value}>
        {value}
      </p>
      <p className="summary-caption">{caption}</p>
    </section>
  );
}
