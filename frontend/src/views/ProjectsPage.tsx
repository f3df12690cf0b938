// View `projects`: the searchable project table with a menu per row.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Ellipsis, FolderOpen, Plus, Search } from "lucide-react";
import type { Project } from "../api/types";
import { Tooltip } from "../components/Tooltip";
import { formatHours, formatMoney } from "../lib/format";
import { matchingProjects } from "../lib/projects";
import { effectiveRate } from "../lib/timer";
import { PROJECT_SEARCH_ID, useMainWindow } from "../frame/MainWindowContext";
import "./projects.css";

export function ProjectsPage() {
  const mw = useMainWindow();
  const shown = matchingProjects(mw.projects, mw.projectSearch);

  return (
    <section className="card projects-card" aria-label="Projects">
      <div className="tools-line">
        <label className="search-field">
          <Search size={16} aria-hidden="true" />
          <input
            id={PROJECT_SEARCH_ID}
            className="input"
            type="search"
            placeholder="Find a project"
            value={mw.projectSearch}
            onChange={(e) => mw.setProjectSearch(e.target.value)}
          />
        </label>
        <span className="tools-count tabular">{shown.length} projects</span>
      </div>

      {shown.length === 0 ? (
        <div className="empty-state">
          <span className="empty-icon">
            <FolderOpen size={20} aria-hidden="true" />
          </span>
          <p className="empty-title">{mw.projectSearch ? "No matches" : "No projects yet"}</p>
          <p className="empty-line">{mw.projectSearch ? "Try another search." : "Create a project to track time."}</p>
          <button type="button" className="btn empty-action" onClick={() => mw.openProjectDialog(null)}>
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
            {shown.map((project, index) => (
              <ProjectRow key={project.id} project={project} index={index} />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function ProjectRow({ project, index }: { project: Project; index: number }) {
  const mw = useMainWindow();
  const rate = effectiveRate(project, mw.settings.globalRateCents);
  return (
    <li className={`projects-grid project-item${project.archived ? " archived" : ""}`}>
      <div className="project-cell-name">
        <span className={`dot dot-c${index % 4}`} aria-hidden="true" />
        <div className="project-name-block">
          <button type="button" className="project-name-btn" onClick={() => mw.openProject(project.id)}>
            {project.name}
          </button>
          <p className="cell-sub">{project.description || "No description"}</p>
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
  const mw = useMainWindow();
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
          <DropdownMenu.Item className="menu-item" onSelect={() => mw.openProjectDialog(project)}>
            Edit
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu-item"
            onSelect={() => void mw.runAction(() => mw.api.archiveProject(project.id, !project.archived))}
          >
            {project.archived ? "Restore" : "Archive"}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu-item menu-item-danger"
            onSelect={() => mw.askConfirmation({ kind: "deleteProject", project })}
          >
            Delete
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
