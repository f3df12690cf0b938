// View `projects`: the searchable project table with a menu per row.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Ellipsis, FolderOpen, Plus } from "lucide-react";
import type { Project } from "../api/types";
import { SearchField } from "../components/FilterFields";
import { LoadState } from "../components/LoadState";
import { ProjectDot } from "../components/ProjectDot";
import { Tooltip } from "../components/Tooltip";
import { useProjectActions } from "../data/actions";
import { useProjectsQuery, useSettingsQuery } from "../data/queries";
import { PROJECT_SEARCH_ID, useUiActions, useUiState } from "../frame/ui-state";
import { formatHours, formatMoney } from "../lib/format";
import { matchingProjects } from "../lib/projects";
import { effectiveRate } from "../lib/timer";
import "./projects.css";

export function ProjectsPage() {
  const { projectSearch } = useUiState();
  const ui = useUiActions();
  const projectsQuery = useProjectsQuery(true);
  const { projects } = projectsQuery;
  const globalRate = useSettingsQuery().settings.globalRateCents;
  const shown = matchingProjects(projects, projectSearch);

  return (
    <section className="card projects-card" aria-label="Projects">
      <div className="tools-line">
        <SearchField
          id={PROJECT_SEARCH_ID}
          label="Find a project"
          placeholder="Find a project"
          value={projectSearch}
          onChange={ui.setProjectSearch}
        />
        <span className="tools-count tabular">{projectsQuery.data !== undefined ? `${shown.length} projects` : "— projects"}</span>
      </div>

      <LoadState query={projectsQuery} what="projects">
        {shown.length === 0 ? (
          <div className="empty-state">
            <span className="empty-icon">
              <FolderOpen size={20} aria-hidden="true" />
            </span>
            <p className="empty-title">{projectSearch ? "No matches" : "No projects yet"}</p>
            <p className="empty-line">{projectSearch ? "Try another search." : "Create a project to track time."}</p>
            <button type="button" className="btn empty-action" onClick={() => ui.openProjectDialog(null)}>
              <Plus size={16} aria-hidden="true" />
              Create project
            </button>
          </div>
        ) : (
          <>
            <div className="projects-grid projects-head" aria-hidden="true">
              <span>Project</span>
              <span>Tracked</span>
              <span>Earned</span>
              <span>Rate</span>
              <span>Status</span>
              <span />
            </div>
            <ul className="projects-list">
              {shown.map((project) => (
                <ProjectRow key={project.id} project={project} globalRate={globalRate} />
              ))}
            </ul>
          </>
        )}
      </LoadState>
    </section>
  );
}

function ProjectRow({ project, globalRate }: { project: Project; globalRate: number }) {
  const ui = useUiActions();
  const rate = effectiveRate(project, globalRate);
  const description = project.description || "No description";
  return (
    <li className={`projects-grid project-item${project.archived ? " archived" : ""}`}>
      <div className="project-cell-name">
        <ProjectDot projectId={project.id} />
        <div className="project-name-block">
          <button type="button" className="project-name-btn truncate" title={project.name} onClick={() => ui.openProject(project.id)}>
            {project.name}
          </button>
          <p className="cell-sub truncate" title={description}>
            {description}
          </p>
        </div>
      </div>
      <div>
        <p className="cell-main tabular">{formatHours(project.hours)}h</p>
        <p className="cell-sub">tracked</p>
      </div>
      <div>
        <p className="cell-main tabular">{formatMoney(project.valueCents)}</p>
        <p className="cell-sub">earned</p>
      </div>
      <p className="cell-main tabular">{formatMoney(rate)}/hr</p>
      <div>
        <StatusBadge archived={project.archived} />
      </div>
      <ProjectMenu project={project} />
    </li>
  );
}

export function StatusBadge({ archived }: { archived: boolean }) {
  return <span className={`badge status-badge${archived ? " status-archived" : " status-active"}`}>{archived ? "Archived" : "Active"}</span>;
}

function ProjectMenu({ project }: { project: Project }) {
  const ui = useUiActions();
  const { setArchived } = useProjectActions();
  return (
    <DropdownMenu.Root modal={false}>
      <Tooltip label="Project actions">
        <DropdownMenu.Trigger asChild>
          <button type="button" className="icon-btn icon-btn-sm row-menu-btn" aria-label={`Actions for ${project.name}`}>
            <Ellipsis size={16} aria-hidden="true" />
          </button>
        </DropdownMenu.Trigger>
      </Tooltip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" side="bottom" align="end" sideOffset={4}>
          <DropdownMenu.Item className="menu-item" onSelect={() => ui.openProjectDialog(project)}>
            Edit
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu-item"
            onSelect={() => setArchived.mutate({ id: project.id, archived: !project.archived })}
          >
            {project.archived ? "Restore" : "Archive"}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu-item menu-item-danger"
            onSelect={() => ui.askConfirmation({ kind: "deleteProject", project })}
          >
            Delete
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
