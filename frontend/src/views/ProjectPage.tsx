// View `project`: one project's heading, timer button, totals and entries.

import { Pencil, Plus } from "lucide-react";
import type { Project, Timer } from "../api/types";
import { EntryRowList } from "../components/EntryRowList";
import { ListCard } from "../components/ListCard";
import { LoadState } from "../components/LoadState";
import { ProjectDot } from "../components/ProjectDot";
import { useProjectEntriesQuery, useProjectsQuery, useSettingsQuery, useTimerQuery } from "../data/queries";
import { TIMER_MAIN_ATTR } from "../frame/focus";
import { useTimerControl } from "../frame/timer-control";
import { useUiActions, useUiState } from "../frame/ui-state";
import { formatDuration, formatMoney } from "../lib/format";
import { effectiveRate } from "../lib/timer";
import { StatusBadge } from "./ProjectsPage";

/** The project page's timer button: its label and whether it is disabled. */
export function projectTimerButton(
  project: Pick<Project, "id" | "archived">,
  timer: Pick<Timer, "projectId"> | null,
  startPending: boolean,
): { label: "Start timer" | "Stop timer"; disabled: boolean } {
  const own = !!timer && timer.projectId === project.id;
  return {
    label: own ? "Stop timer" : "Start timer",
    disabled: project.archived || (!!timer && !own) || startPending,
  };
}

export function ProjectPage() {
  const { selectedProject } = useUiState();
  const ui = useUiActions();
  const projectsQuery = useProjectsQuery(true);
  const { projects } = projectsQuery;
  const { settings } = useSettingsQuery();
  const timer = useTimerQuery().data ?? null;
  const tc = useTimerControl();
  const entriesQuery = useProjectEntriesQuery(selectedProject);
  const project = projects.find((p) => p.id === selectedProject);
  // A project missing from a loaded list was deleted: the frame then shows nothing.
  if (!project) return projectsQuery.data === undefined ? <LoadState query={projectsQuery} what="the project" /> : null;

  const button = projectTimerButton(project, timer, tc.startPending);
  const description = project.description || "No description";
  const entries = entriesQuery.data ?? [];

  return (
    <div className="project-page">
      <button type="button" className="btn btn-link back-link" onClick={() => ui.showView("projects")}>
        ← Projects
      </button>

      <div className="project-page-head">
        <div className="project-page-title">
          <h2 className="truncate" title={project.name}>
            <ProjectDot projectId={project.id} className="title-dot" />
            {project.name}
          </h2>
          <p className="cell-sub truncate" title={description}>
            {description}
          </p>
        </div>
        <div className="project-page-actions">
          <button type="button" className="btn btn-outline" onClick={() => ui.openProjectDialog(project)}>
            <Pencil size={15} aria-hidden="true" />
            Edit project
          </button>
          <button
            type="button"
            className="btn"
            disabled={button.disabled}
            {...{ [TIMER_MAIN_ATTR]: "" }}
            onClick={() => void (button.label === "Stop timer" ? tc.stop() : tc.start(project.id))}
          >
            {button.label}
          </button>
        </div>
      </div>

      <dl className="card totals-band">
        <div>
          <dt>Time tracked</dt>
          <dd className="tabular">{formatDuration(Math.round(project.hours * 3600))}</dd>
        </div>
        <div>
          <dt>Earnings</dt>
          <dd className="tabular">{formatMoney(project.valueCents)}</dd>
        </div>
        <div>
          <dt>Rate</dt>
          <dd className="tabular">{formatMoney(effectiveRate(project, settings.globalRateCents))}/hr</dd>
        </div>
        <div className="totals-status">
          <dt className="sr-only">Status</dt>
          <dd>
            <StatusBadge archived={project.archived} />
          </dd>
        </div>
      </dl>

      <ListCard
        id="project-entries-heading"
        title="Time entries"
        level={3}
        badge={entriesQuery.data ? `${entries.length} entries` : "— entries"}
        className="project-entries"
        action={
          <button
            type="button"
            className="btn btn-outline btn-sm list-card-link"
            disabled={project.archived}
            onClick={() => ui.openEntryDialog(null, project.id)}
          >
            <Plus size={15} aria-hidden="true" />
            Add entry
          </button>
        }
      >
        <LoadState query={entriesQuery} what="entries">
          <EntryRowList
            entries={entries}
            onEdit={(entry) => ui.openEntryDialog(entry)}
            onDelete={(entry) => ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id })}
          />
        </LoadState>
      </ListCard>
    </div>
  );
}
