// A card with a heading line (title, a count badge, a link or button on the right)
// over a list: the overview's two lists and the project page's entries.

import type { ReactNode } from "react";

interface Props {
  id: string;
  title: string;
  /** Heading level: 2 on the overview, 3 under the project page's own heading. */
  level?: 2 | 3;
  badge: string;
  action: ReactNode;
  className?: string;
  children: ReactNode;
}

export function ListCard({ id, title, level = 2, badge, action, className, children }: Props) {
  const Heading = level === 2 ? "h2" : "h3";
  return (
    <section className={className ? `card list-card ${className}` : "card list-card"} aria-labelledby={id}>
      <div className="list-card-head">
        <Heading id={id}>{title}</Heading>
        <span className="badge tabular">{badge}</span>
        {action}
      </div>
      {children}
    </section>
  );
}
