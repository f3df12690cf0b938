// The options of a project list: one per project, by name.

import type { Project } from "../api/types";

export function ProjectOptions({ projects }: { projects: readonly Project[] }) {
  return (
    <>
      {projects.map((p) => (
        <option key={p.id} value={p.id}>
          {p.name}
        </option>
      ))}
    </>
  );
}
