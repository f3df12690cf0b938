// A project's coloured dot; the colour follows the project, not its position.

import { useProjectColor } from "./ProjectColors";

export function ProjectDot({ projectId, className }: { projectId: string; className?: string }) {
  return <span className={className ? `dot ${className}` : "dot"} style={{ background: useProjectColor(projectId) }} aria-hidden="true" />;
}

/** The coloured stem at the start of an entry row. */
export function ProjectStem({ projectId }: { projectId: string }) {
  return <span className="entry-stem" style={{ background: useProjectColor(projectId) }} aria-hidden="true" />;
}
