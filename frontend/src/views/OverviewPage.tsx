// The overview: timer card, summary cards, recent entries and projects.

import { Clock, CircleDollarSign, FolderKanban, Inbox, Plus, Square } from "lucide-react";
import { useEffect, useState } from "react";
import type { Entry } from "../api/types";
import { OverviewChart } from "../charts/OverviewChart";
import { ElapsedClock } from "../components/ElapsedClock";
import { EntryRowList } from "../components/EntryRowList";
import { ListCard } from "../components/ListCard";
import { combinedPhase, LoadState, loadPhase } from "../components/LoadState";
import { ProjectDot } from "../components/ProjectDot";
import { ProjectOptions } from "../components/ProjectOptions";
import { SummaryCard } from "../components/SummaryCard";
import { TimersElsewhere } from "../components/TimersElsewhere";
import { Tooltip } from "../components/Tooltip";
import { useActiveProjects, useProjectsQuery, useRecentEntriesQuery, useSettingsQuery, useTimerQuery } from "../data/queries";
import { TIMER_MAIN_ATTR } from "../frame/focus";
import { SHORTCUT_HINTS, timerCardToggles } from "../frame/shortcuts";
import { useTimerControl } from "../frame/timer-control";
import { TIMER_PROJECT_SELECT_ID, useUiActions } from "../frame/ui-state";
import { formatDuration, formatHours, formatMoney } from "../lib/format";
import { todayTrackedSeconds } from "../lib/time";
/** How many entries and projects the overview's cards list. */
export const OVERVIEW_RECENT_ENTRIES = 5;
export const OVERVIEW_PROJECTS = 4;

const NO_ENTRIES: Entry[] = [];

/** The current time, read again every `ms` (so "Today" follows midnight). */
function useNow(ms: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(id);
  }, [ms]);
  return now;
}

export function OverviewPage() {
  return (
    <div className="overview">
      <div className="overview-top">
        <TimerCard />
        <SummaryColumn />
      </div>
      <OverviewChart />
      <div className="overview-bottom">
        <RecentEntriesCard />
        <YourProjectsCard />
      </div>
    </div>
  );
}

function TimerCard() {
  const timerQuery = useTimerQuery();
  const timer = timerQuery.data ?? null;
  const tc = useTimerControl();
  const activeProjects = useActiveProjects();
  const projectsQuery = useProjectsQuery(true);
  const settingsQuery = useSettingsQuery();
  const entriesQuery = useRecentEntriesQuery();
  const entries = entriesQuery.data ?? NO_ENTRIES;
  const now = useNow(30_000);

  // Until the timer has answered, "Ready" would be a guess.
  if (loadPhase(timerQuery) !== "ready") {
    return (
      <section className="card timer-card" aria-label="Timer">
        <TimerCardTop />
        <LoadState query={timerQuery} what="the timer" />
      </section>
    );
  }

  const state = timer ? (timer.paused ? "Paused" : "Running") : "Ready";
  const selected = activeProjects.find((p) => p.id === tc.effectiveProject);
  // Without a timer the rate comes from the project or the settings: none is shown before both loaded.
  const rateKnown = !!timer || combinedPhase(settingsQuery, projectsQuery) === "ready";
  const rate = timer ? timer.rateCents : (selected?.rateCents ?? settingsQuery.settings.globalRateCents);
  const today = todayTrackedSeconds(entries, now);
  const toggle = () => {
    if (timer) {
      if (!tc.stopPending) void tc.stop();
    } else if (!tc.startPending) void tc.start();
  };
  const hint = SHORTCUT_HINTS.toggleTimer;

  return (
    <section
      className="card timer-card"
      aria-label="Timer"
      tabIndex={0}
      aria-keyshortcuts="Control+Enter Space"
      onKeyDown={(e) => {
        if (!timerCardToggles(e, e.target === e.currentTarget)) return;
        e.preventDefault();
        toggle();
      }}
    >
      <TimerCardTop state={state} />

      <ElapsedClock timer={timer} className={`timer-clock${timer ? (timer.paused ? " paused" : " live") : ""}`} />

      <p className="timer-subject">
        {timer ? (
          <>
            <ProjectDot projectId={timer.projectId} />
            <span className="timer-subject-project truncate" title={timer.projectName}>
              {timer.projectName}
            </span>
            {timer.description && (
              <span className="timer-subject-description truncate" title={timer.description}>
                {" "}
                · {timer.description}
              </span>
            )}
          </>
        ) : (
          "Choose a project to start tracking time."
        )}
      </p>

      <TimersElsewhere className="timer-elsewhere" />

      {timer ? (
        <form
          className="timer-controls"
          onSubmit={(e) => {
            // Enter in the description field must not end the timer: stopping takes the button.
            e.preventDefault();
          }}
        >
          <input
            className="input"
            type="text"
            placeholder="Add a description (optional)"
            aria-label="Work description"
            value={tc.workNote}
            onChange={(e) => tc.setWorkNote(e.target.value)}
          />
          <Tooltip label={`Stop and save (${hint})`}>
            <button
              type="button"
              className="btn timer-action"
              disabled={tc.stopPending}
              aria-keyshortcuts="Control+Enter"
              {...{ [TIMER_MAIN_ATTR]: "" }}
              onClick={() => void tc.stop()}
            >
              <Square size={12} fill="currentColor" aria-hidden="true" />
              Stop &amp; save entry
            </button>
          </Tooltip>
        </form>
      ) : (
        <form
          className="timer-controls timer-controls-ready"
          onSubmit={(e) => {
            e.preventDefault();
            // Without a project, start() moves the focus to the project list.
            if (!tc.startPending) void tc.start();
          }}
        >
          <select
            id={TIMER_PROJECT_SELECT_ID}
            className="select"
            aria-label="Select project"
            value={tc.effectiveProject}
            onChange={(e) => tc.chooseProject(e.target.value)}
          >
            <option value="">Choose a project</option>
            <ProjectOptions projects={activeProjects} />
          </select>
          <input
            className="input"
            type="text"
            placeholder="What are you working on? (optional)"
            aria-label="Work description"
            value={tc.workNote}
            onChange={(e) => tc.setWorkNote(e.target.value)}
            onKeyDown={(e) => {
              // The start button is disabled without a project, and a disabled default
              // button swallows Enter; send the user to the project list instead.
              if (e.key === "Enter" && !tc.effectiveProject) {
                e.preventDefault();
                void tc.start();
              }
            }}
          />
          <Tooltip label={`Start timer (${hint})`}>
            <button
              type="submit"
              className="btn timer-action"
              disabled={!tc.effectiveProject || tc.startPending}
              aria-keyshortcuts="Control+Enter"
              {...{ [TIMER_MAIN_ATTR]: "" }}
            >
              <span aria-hidden="true">▶</span>
              Start timer
            </button>
          </Tooltip>
        </form>
      )}

      <div className="timer-foot">
        <span>
          Rate: <strong className="tabular">{rateKnown ? `${formatMoney(rate)}/hr` : "—"}</strong>
        </span>
        <span>
          Today: <strong className="tabular">{loadPhase(entriesQuery) === "ready" ? formatDuration(today) : "—"}</strong>
        </span>
      </div>
    </section>
  );
}

/** The card's head line: "TIMER" and, once the timer has answered, its state. */
function TimerCardTop({ state }: { state?: "Ready" | "Running" | "Paused" }) {
  return (
    <div className="timer-card-top">
      <span className="timer-label">
        <span className="timer-mark" aria-hidden="true" />
        TIMER
      </span>
      {state && <span className={`timer-state state-${state.toLowerCase()}`}>{state}</span>}
    </div>
  );
}

function SummaryColumn() {
  const projectsQuery = useProjectsQuery(true);
  const activeProjects = useActiveProjects();
  if (loadPhase(projectsQuery) !== "ready") {
    return (
      <div className="summary-column">
        <section className="card summary-card" aria-label="Totals">
          <LoadState query={projectsQuery} what="your totals" />
        </section>
      </div>
    );
  }
  const seconds = Math.round(activeProjects.reduce((sum, p) => sum + (p.hours || 0), 0) * 3600);
  const cents = activeProjects.reduce((sum, p) => sum + (p.valueCents || 0), 0);
  return (
    <div className="summary-column">
      <SummaryCard label="Time tracked" icon={Clock} value={formatDuration(seconds)} caption="All entries" />
      <SummaryCard label="Earnings" icon={CircleDollarSign} value={formatMoney(cents)} caption="All entries" />
      <SummaryCard label="Projects" icon={FolderKanban} value={String(activeProjects.length)} caption="Active" />
    </div>
  );
}

/** A list card's link to the page that shows the whole list. */
function ViewLink({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" className="btn btn-link list-card-link" onClick={onClick}>
      {label} <span aria-hidden="true">↗</span>
    </button>
  );
}

function RecentEntriesCard() {
  const ui = useUiActions();
  const entriesQuery = useRecentEntriesQuery();
  const entries = entriesQuery.data ?? NO_ENTRIES;
  const recent = entries.slice(0, OVERVIEW_RECENT_ENTRIES);
  return (
    <ListCard
      id="recent-entries-heading"
      title="Recent entries"
      badge={entriesQuery.data ? `${entries.length} ENTRIES` : "— ENTRIES"}
      action={<ViewLink label="View all" onClick={() => ui.showView("entries")} />}
    >
      {loadPhase(entriesQuery) !== "ready" ? (
        <LoadState query={entriesQuery} what="entries" />
      ) : recent.length === 0 ? (
        <div className="empty-state">
          <span className="empty-icon">
            <Inbox size={20} aria-hidden="true" />
          </span>
          <p className="empty-title">No entries yet.</p>
          <p className="empty-line">Start a timer to add the first one.</p>
        </div>
      ) : (
        <EntryRowList
          entries={recent}
          onEdit={(entry) => ui.openEntryDialog(entry)}
          onDelete={(entry) => ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id })}
        />
      )}
    </ListCard>
  );
}

function YourProjectsCard() {
  const ui = useUiActions();
  const projectsQuery = useProjectsQuery(true);
  const activeProjects = useActiveProjects();
  const shown = activeProjects.slice(0, OVERVIEW_PROJECTS);
  const loaded = projectsQuery.data !== undefined;
  return (
    <ListCard
      id="your-projects-heading"
      title="Your projects"
      badge={loaded ? `${activeProjects.length} ACTIVE` : "— ACTIVE"}
      action={<ViewLink label="View projects" onClick={() => ui.showView("projects")} />}
    >
      <LoadState query={projectsQuery} what="projects" />
      <ul className="project-rows">
        {shown.map((p) => (
          <li key={p.id} className="project-row">
            <ProjectDot projectId={p.id} />
            <div className="project-row-main">
              <p className="project-row-name truncate" title={p.name}>
                {p.name}
              </p>
              <p className="project-row-hours tabular">{formatHours(p.hours)} hrs tracked</p>
            </div>
            <span className="project-row-value tabular">{formatMoney(p.valueCents)}</span>
          </li>
        ))}
      </ul>
      <button type="button" className="btn btn-outline add-project-btn" onClick={() => ui.openProjectDialog(null)}>
        <Plus size={16} aria-hidden="true" />
        Add a project
      </button>
    </ListCard>
  );
}
