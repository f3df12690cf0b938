// View `project`: one project's heading, timer button, totals and entries.

import { Pencil, Plus } from "lucide-react";
import type { Project, Timer } from "../api/types";
import { EntryRowList } from "../components/EntryRowList";
import { useProjectEntries } from "../data/queries";
import { formatDuration, formatMoney } from "../lib/format";
import { effectiveRate } from "../lib/timer";
import { useMainWindow } from "../frame/MainWindowContext";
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
  const mw = useMainWindow();
  const project = mw.projects.find((p) => p.id === mw.selectedProject);
  const entriesQuery = useProjectEntries(mw.selectedProject);
  if (!project) return null;

  const tc = mw.timerControl;
  const button = projectTimerButton(project, mw.timer, tc.startPending);
  const entries = entriesQuery.data ?? [];

  return (
    <div className="project-page">
      <button type="button" className="btn btn-link back-link" onClick={() => mw.showView("projects")}>
        ← Projects
      </button>

      <div className="project-page-head">
        <div className="project-page-title">
          <h2>{project.name}</h2>
          <p className="cell-sub">{project.description || "No description"}</p>
        </div>
        <div className="project-page-actions">
          <button type="button" className="btn btn-outline" onClick={() => mw.openProjectDialog(project)}>
            <Pencil size={15} aria-hidden="true" />
            Edit project
          </button>
          <button
            type="button"
            className="btn"
            disabled={button.disabled}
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
          <dd className="tabular">{formatMoney(effectiveRate(project, mw.settings.globalRateCents))}/hr</dd>
        </div>
        <div className="totals-status">
          <StatusBadge archived={project.archived} />
        </div>
      </dl>

      <section className="card list-card project-entries" aria-labelledby="project-entries-heading">
        <div className="list-card-head">
          <h3 id="project-entries-heading">Time entries</h3>
          <span className="badge tabular">{entries.length} entries</span>
          <button
            type="button"
            className="btn btn-outline btn-sm list-card-link"
            disabled={project.archived}
            onClick={() => mw.openEntryDialog(null, project.id)}
          >
            <Plus size={15} aria-hidden="true" />
            Add entry
          </button>
        </div>
        {entriesQuery.isPending ? (
          <p className="list-status">Loading entries…</p>
        ) : entriesQuery.isError ? (
          <p className="list-status">Could not load entries.</p>
        ) : (
          <EntryRowList
            entries={entries}
            onEdit={(entry) => mw.openEntryDialog(entry)}
            onDelete={(entry) => mw.askConfirmation({ kind: "deleteEntry", entryId: entry.id })}
          />
        )}
      </section>
    </div>
  );
}
