// The colours of the projects in use, worked out once per project list for every dot and
// stem of the main window.

import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useProjectsQuery } from "../data/queries";
import { assignProjectColors, projectColor } from "../lib/colors";

const ColorsContext = createContext<ReadonlyMap<string, string> | null>(null);

/** Spreads the colours over every project, archived ones included, as the lists show them all. */
export function ProjectColorsProvider({ children }: { children: ReactNode }) {
  const { projects } = useProjectsQuery(true);
  const colors = useMemo(() => assignProjectColors(projects), [projects]);
  return <ColorsContext.Provider value={colors}>{children}</ColorsContext.Provider>;
}

/** A project's colour; a project not (yet) in the list takes its preferred one. */
export function useProjectColor(projectId: string): string {
  return useContext(ColorsContext)?.get(projectId) ?? projectColor(projectId);
}

/** Every project's colour at once, for a component that draws many projects. */
export function useProjectColorOf(): (projectId: string) => string {
  const colors = useContext(ColorsContext);
  return (projectId) => colors?.get(projectId) ?? projectColor(projectId);
}
