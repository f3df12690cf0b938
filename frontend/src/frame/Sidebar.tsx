// The main window's sidebar: brand and collapse toggle, "Menu" navigation,
// and the first five active projects.

import { CalendarDays, ChartColumn, Clock, FolderKanban, LayoutDashboard, PanelLeftClose, PanelLeftOpen, Plus, Settings } from "lucide-react";
import type { ComponentType } from "react";
import { Tooltip } from "../components/Tooltip";
import { ProjectDot } from "../components/ProjectDot";
import { useActiveProjects, useProjectsQuery, useRecentEntriesQuery } from "../data/queries";
import { preloadView } from "./pages";
import { useUiActions, useUiState } from "./ui-state";
import type { View } from "./views";

interface NavItem {
  view: View;
  label: string;
  icon: ComponentType<{ size?: number; "aria-hidden"?: boolean | "true" }>;
}

const NAV_ITEMS: NavItem[] = [
  { view: "overview", label: "Overview", icon: LayoutDashboard },
  { view: "projects", label: "Projects", icon: FolderKanban },
  { view: "entries", label: "Time entries", icon: Clock },
  { view: "week", label: "Week", icon: CalendarDays },
  { view: "reports", label: "Reports", icon: ChartColumn },
  { view: "settings", label: "Settings", icon: Settings },
];

/** How many active projects the sidebar lists. */
export const SIDEBAR_PROJECTS = 5;

interface Props {
  collapsed: boolean;
  onToggle(): void;
}

export function Sidebar({ collapsed, onToggle }: Props) {
  const { view: current, selectedProject } = useUiState();
  const ui = useUiActions();
  const activeProjects = useActiveProjects();
  const projectsLoaded = useProjectsQuery(true).data !== undefined;
  const recentCount = useRecentEntriesQuery().data?.length;
  const toggleLabel = collapsed ? "Expand sidebar" : "Collapse sidebar";
  const isCurrent = (view: View) => current === view || (view === "projects" && current === "project");

  return (
    <aside className={`sidebar${collapsed ? " collapsed" : ""}`}>
      <div className="brand">
        <img className="brand-logo" src="/hourbeacon.svg" alt="" width={32} height={32} />
        <div className="brand-text">
          <span className="brand-name">HourBeacon</span>
          <span className="brand-sub">Time tracker</span>
        </div>
        <Tooltip label={toggleLabel} side="right">
          <button type="button" className="icon-btn icon-btn-sm sidebar-toggle" aria-label={toggleLabel} onClick={onToggle}>
            {collapsed ? <PanelLeftOpen size={17} aria-hidden="true" /> : <PanelLeftClose size={17} aria-hidden="true" />}
          </button>
        </Tooltip>
      </div>

      <p className="sidebar-caption">Menu</p>
      <nav aria-label="Main navigation">
        <ul className="nav-list">
          {NAV_ITEMS.map(({ view, label, icon: Icon }) => (
            <li key={view}>
              <Tooltip label={label} side="right" enabled={collapsed}>
                <button
                  type="button"
                  className={`nav-item${isCurrent(view) ? " current" : ""}`}
                  aria-current={isCurrent(view) ? "page" : undefined}
                  aria-label={collapsed ? label : undefined}
                  onClick={() => ui.showView(view)}
                  onPointerEnter={() => preloadView(view)}
                  onFocus={() => preloadView(view)}
                >
                  <Icon size={18} aria-hidden="true" />
                  <span className="nav-label">{label}</span>
                  {view === "entries" && recentCount !== undefined && (
                    <span className="nav-count tabular">{recentCount}</span>
                  )}
                </button>
              </Tooltip>
            </li>
          ))}
        </ul>
      </nav>

      <div className="sidebar-projects-head">
        <p className="sidebar-caption">Projects</p>
        <Tooltip label="Add project" side="right">
          <button type="button" className="icon-btn icon-btn-sm" aria-label="Add project" onClick={() => ui.openProjectDialog(null)}>
            <Plus size={15} aria-hidden="true" />
          </button>
        </Tooltip>
      </div>
      {!projectsLoaded ? null : activeProjects.length === 0 ? (
        <p className="sidebar-empty">No projects yet. Add one to begin.</p>
      ) : (
        <ul className="sidebar-projects">
          {activeProjects.slice(0, SIDEBAR_PROJECTS).map((project) => (
            <li key={project.id}>
              <Tooltip label={project.name} side="right" enabled={collapsed}>
                <button
                  type="button"
                  className={`sidebar-project${current === "project" && selectedProject === project.id ? " current" : ""}`}
                  aria-label={collapsed ? project.name : undefined}
                  onClick={() => ui.openProject(project.id)}
                  onPointerEnter={() => preloadView("project")}
                  onFocus={() => preloadView("project")}
                >
                  <ProjectDot projectId={project.id} />
                  <span className="nav-label" title={collapsed ? undefined : project.name}>
                    {project.name}
                  </span>
                </button>
              </Tooltip>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}
