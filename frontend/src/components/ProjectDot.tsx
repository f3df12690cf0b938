// A project's coloured dot; the colour follows the project, not its position.

import { projectColor } from "../lib/colors";

export function ProjectDot({ projectId, className }: { projectId: string; className?: string }) {
  return <span className={className ? `dot ${className}` : "dot"} style={{ background: projectColor(projectId) }} aria-hidden="true" />;
}
