// View `week`: one row per project with time in the week (plus rows the user adds), one
// column per local day, the hours in each cell, row and column totals, the week's total and
// earnings. The grid is an ARIA grid: the arrow keys, Home and End move between the day
// cells, Enter edits a cell (or opens it when it holds several entries), Space opens its
// entries, Escape cancels an edit. Typing a duration into an empty cell adds an entry of that
// length; clearing a cell that holds one entry asks before deleting it.

import { useQueryClient } from "@tanstack/react-query";
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { Entry, WeekRow } from "../api/types";
import { LoadState } from "../components/LoadState";
import { ProjectDot } from "../components/ProjectDot";
import { useApi } from "../data/api-context";
import { succeeded, useEntryActions } from "../data/actions";
import { queryKeys, useActiveProjects, useSettingsQuery, useWeekQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText, formatMoney, formatTopBarDate } from "../lib/format";
import { effectiveRate } from "../lib/timer";
import { cellText, localeFirstDay, moveCell, placeEntry, readDuration, shiftWeek, weekDays, weekStartOf } from "../lib/week";
import { CellEntriesDialog, type CellRef } from "./CellEntriesDialog";
import { DayTimelineCard } from "./DayTimeline";
import "./week.css";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "Jun 9 – 15, 2025" or "Jun 30 – Jul 6, 2025". */
export function weekLabel(start: Date, lastDay: Date): string {
  const from = `${MONTHS[start.getMonth()]} ${start.getDate()}`;
  const to = start.getMonth() === lastDay.getMonth() ? `${lastDay.getDate()}` : `${MONTHS[lastDay.getMonth()]} ${lastDay.getDate()}`;
  return `${from} – ${to}, ${lastDay.getFullYear()}`;
}

const NO_CELLS: readonly number[] = [0, 0, 0, 0, 0, 0, 0];

/** A row of the grid: the service's row, or an empty one the user added. */
function emptyRow(projectId: string, projectName: string): WeekRow {
  return {
    projectId,
    projectName,
    daySeconds: [...NO_CELLS],
    dayValueCents: [...NO_CELLS],
    dayEntries: [...NO_CELLS],
    seconds: 0,
    valueCents: 0,
  };
}

interface Editing {
  row: number;
  col: number;
  text: string;
  error: string;
}

export function WeekPage() {
  const firstDay = useMemo(() => localeFirstDay(), []);
  const [start, setStart] = useState(() => weekStartOf(Date.now(), firstDay));
  const [added, setAdded] = useState<string[]>([]);
  const [active, setActive] = useState({ row: 0, col: 0 });
  const [editing, setEditing] = useState<Editing | null>(null);
  const [opened, setOpened] = useState<CellRef | null>(null);
  const [timelineDay, setTimelineDay] = useState<number | null>(null);
  const cells = useRef(new Map<string, HTMLTableCellElement | null>());

  const days = useMemo(() => weekDays(start), [start]);
  const weekStart = days[0].toISOString();
  const query = useWeekQuery(weekStart);
  const projects = useActiveProjects();
  const globalRate = useSettingsQuery().settings.globalRateCents;
  const api = useApi();
  const client = useQueryClient();
  const ui = useUiActions();
  const { save } = useEntryActions({ onError: (message) => editing && setEditing({ ...editing, error: message }) });

  const sheet = query.data;
  const rows: WeekRow[] = useMemo(() => {
    const list = [...(sheet?.rows ?? [])];
    for (const id of added) {
      if (list.some((r) => r.projectId === id)) continue;
      const p = projects.find((x) => x.id === id);
      if (p) list.push(emptyRow(p.id, p.name));
    }
    return list;
  }, [sheet, added, projects]);
  const addable = projects.filter((p) => !rows.some((r) => r.projectId === p.id));

  const goWeek = (next: Date) => {
    setStart(next);
    setEditing(null);
    setTimelineDay(null);
  };
  const cellKey = (row: number, col: number) => `${row}:${col}`;
  const focusCell = (row: number, col: number) => {
    setActive({ row, col });
    cells.current.get(cellKey(row, col))?.focus();
  };
  const dayHours = (col: number) => Math.round((days[col + 1].getTime() - days[col].getTime()) / 3_600_000);
  const dayName = (col: number) => formatTopBarDate(days[col]);

  /** The entries of a project that touch a day, unclipped, as the entries page lists them. */
  const cellEntries = (projectId: string, col: number): Promise<Entry[]> =>
    api
      .entryPage({ projectId, search: "", from: days[col].toISOString(), to: days[col + 1].toISOString(), page: 1, pageSize: 100 })
      .then((page) => page.items);

  const startEditing = (row: number, col: number, text?: string) => {
    const r = rows[row];
    if (r.dayEntries[col] > 1) {
      setOpened({ projectId: r.projectId, projectName: r.projectName, dayStart: days[col], dayEnd: days[col + 1] });
      return;
    }
    setEditing({ row, col, text: text ?? cellText(r.daySeconds[col]), error: "" });
  };

  const commit = async () => {
    if (!editing) return;
    const { row, col, text } = editing;
    const r = rows[row];
    const count = r.dayEntries[col];
    try {
      if (text.trim() === "") {
        if (count === 1) {
          const [entry] = await cellEntries(r.projectId, col);
          setEditing(null);
          if (entry) ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id });
          return;
        }
        setEditing(null);
        focusCell(row, col);
        return;
      }
      const read = readDuration(text, dayHours(col));
      if ("error" in read) {
        setEditing({ ...editing, error: read.error });
        return;
      }
      let entry: Entry;
      if (count === 1) {
        // One entry: its length changes, its start stays.
        const [only] = await cellEntries(r.projectId, col);
        if (!only) return;
        const startMs = Date.parse(only.startedAt);
        entry = { ...only, endedAt: new Date(startMs + read.seconds * 1000).toISOString() };
      } else {
        const timeline = await client.fetchQuery({
          queryKey: queryKeys.timeline(days[col].toISOString(), days[col + 1].toISOString()),
          queryFn: () => api.dayTimeline(days[col].toISOString(), days[col + 1].toISOString()),
        });
        const ends = timeline.blocks.filter((b) => b.kind === "entry").map((b) => Date.parse(b.endedAt));
        const place = placeEntry(days[col], days[col + 1], ends.length ? Math.max(...ends) : null, read.seconds);
        const project = projects.find((p) => p.id === r.projectId);
        entry = {
          id: "",
          projectId: r.projectId,
          projectName: r.projectName,
          description: "",
          startedAt: new Date(place.start).toISOString(),
          endedAt: new Date(place.end).toISOString(),
          durationSeconds: read.seconds,
          rateCents: effectiveRate(project, globalRate),
          valueCents: 0,
        };
      }
      if (await succeeded(save.mutateAsync(entry))) {
        setEditing(null);
        focusCell(row, col);
      }
    } catch (error) {
      setEditing({ ...editing, error: errorText(error, "Could not save the entry.") });
    }
  };

  const onCellKey = (e: KeyboardEvent<HTMLTableCellElement>, row: number, col: number) => {
    if (editing) return;
    const next = moveCell({ row, col }, e.key, rows.length, 7);
    if (next) {
      e.preventDefault();
      focusCell(next.row, next.col);
      return;
    }
    const r = rows[row];
    if (e.key === "Enter" || e.key === "F2") {
      e.preventDefault();
      startEditing(row, col);
    } else if (e.key === " ") {
      e.preventDefault();
      if (r.dayEntries[col] > 0)
        setOpened({ projectId: r.projectId, projectName: r.projectName, dayStart: days[col], dayEnd: days[col + 1] });
    } else if ((e.key === "Delete" || e.key === "Backspace") && r.dayEntries[col] === 1) {
      e.preventDefault();
      setEditing({ row, col, text: "", error: "" });
      void cellEntries(r.projectId, col).then(([entry]) => {
        setEditing(null);
        if (entry) ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id });
      });
    } else if (/^[0-9.,:]$/.test(e.key) && r.dayEntries[col] === 0) {
      e.preventDefault();
      startEditing(row, col, e.key);
    }
  };

  return (
    <div className="week-page">
      <section className="card week-card" aria-label="Week timesheet">
        <div className="tools-line week-tools">
          <div className="week-nav" role="group" aria-label="Choose a week">
            <button type="button" className="btn btn-outline btn-sm" onClick={() => goWeek(shiftWeek(start, -1))}>
              Previous week
            </button>
            <button type="button" className="btn btn-outline btn-sm" onClick={() => goWeek(weekStartOf(Date.now(), firstDay))}>
              This week
            </button>
            <button type="button" className="btn btn-outline btn-sm" onClick={() => goWeek(shiftWeek(start, 1))}>
              Next week
            </button>
          </div>
          <h2 className="week-label tabular" aria-live="polite">
            {weekLabel(days[0], days[6])}
          </h2>
          <p className="week-summary tabular">
            <span>
              Total <strong data-testid="week-total">{cellText(sheet?.seconds ?? 0) || "0:00"}</strong>
            </span>
            <span>
              Earnings <strong data-testid="week-earnings">{formatMoney(sheet?.valueCents ?? 0)}</strong>
            </span>
          </p>
        </div>

        <LoadState query={query} what="week">
          <div className="week-grid-wrap">
            <table role="grid" aria-label="Hours by project and day" aria-describedby="week-grid-help" className="week-grid">
              <thead>
                <tr>
                  <th scope="col" className="week-project-head">
                    Project
                  </th>
                  {days.slice(0, 7).map((_, col) => (
                    <th key={col} scope="col" className="week-day-head">
                      <button
                        type="button"
                        className={`btn-link week-day-button${timelineDay === col ? " current" : ""}`}
                        aria-label={`Show the timeline of ${dayName(col)}`}
                        aria-pressed={timelineDay === col}
                        onClick={() => setTimelineDay(timelineDay === col ? null : col)}
                      >
                        <span className="week-day-name">{dayName(col).slice(0, 3)}</span>
                        <span className="week-day-date">{days[col].getDate()}</span>
                      </button>
                    </th>
                  ))}
                  <th scope="col" className="num week-total-head">
                    Total
                  </th>
                </tr>
              </thead>
              <tbody>
                {rows.map((r, row) => (
                  <tr key={r.projectId}>
                    <th scope="row" className="week-project">
                      <span className="week-project-inner">
                        <ProjectDot projectId={r.projectId} />
                        <span className="truncate" title={r.projectName}>
                          {r.projectName}
                        </span>
                      </span>
                    </th>
                    {r.daySeconds.map((seconds, col) => {
                      const isActive = active.row === row && active.col === col;
                      const isEditing = editing?.row === row && editing.col === col;
                      const label = `${r.projectName}, ${dayName(col)}`;
                      return (
                        <td
                          key={col}
                          role="gridcell"
                          ref={(el) => {
                            cells.current.set(cellKey(row, col), el);
                          }}
                          tabIndex={isActive && !isEditing ? 0 : -1}
                          aria-label={`${label}: ${cellText(seconds) || "no time"}`}
                          className={`week-cell tabular${r.dayEntries[col] > 0 ? " has-time" : ""}`}
                          onFocus={() => setActive({ row, col })}
                          onKeyDown={(e) => onCellKey(e, row, col)}
                          onClick={() => {
                            if (isEditing) return;
                            focusCell(row, col);
                            if (r.dayEntries[col] > 0)
                              setOpened({ projectId: r.projectId, projectName: r.projectName, dayStart: days[col], dayEnd: days[col + 1] });
                            else startEditing(row, col);
                          }}
                        >
                          {isEditing ? (
                            <CellInput
                              label={`Hours for ${label}`}
                              value={editing.text}
                              error={editing.error}
                              onChange={(text) => setEditing({ ...editing, text, error: "" })}
                              onCommit={() => void commit()}
                              onCancel={() => {
                                setEditing(null);
                                focusCell(row, col);
                              }}
                            />
                          ) : (
                            cellText(seconds)
                          )}
                        </td>
                      );
                    })}
                    <td className="num tabular week-row-total">{cellText(r.seconds) || "0:00"}</td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr>
                  <th scope="row">Total</th>
                  {(sheet?.daySeconds ?? NO_CELLS).map((s, col) => (
                    <td key={col} className="tabular week-day-total">
                      {cellText(s) || "0:00"}
                    </td>
                  ))}
                  <td className="num tabular strong">{cellText(sheet?.seconds ?? 0) || "0:00"}</td>
                </tr>
              </tfoot>
            </table>
            {rows.length === 0 && <p className="list-status table-empty">No time this week. Add a project row to enter hours.</p>}
          </div>
          <p id="week-grid-help" className="week-help muted">
            Arrow keys move between days. Enter edits a cell, Escape cancels. Type 1:30, 1.5 or 90m.
          </p>
          {addable.length > 0 && (
            <label className="filter-field week-add-row">
              <span className="filter-label">Add a project row</span>
              <select
                className="select"
                value=""
                onChange={(e) => {
                  if (e.target.value) setAdded((list) => [...list, e.target.value]);
                }}
              >
                <option value="">Choose a project…</option>
                {addable.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
          )}
        </LoadState>
      </section>

      {timelineDay !== null && (
        <DayTimelineCard dayStart={days[timelineDay]} dayEnd={days[timelineDay + 1]} title={`Timeline of ${dayName(timelineDay)}`} />
      )}
      <CellEntriesDialog cell={opened} onClose={() => setOpened(null)} />
    </div>
  );
}

interface CellInputProps {
  label: string;
  value: string;
  error: string;
  onChange(text: string): void;
  onCommit(): void;
  onCancel(): void;
}

/** The editor inside a cell: Enter saves, Escape cancels; a refusal shows under it. */
function CellInput({ label, value, error, onChange, onCommit, onCancel }: CellInputProps) {
  return (
    <span className="week-cell-editor">
      <input
        className="input week-cell-input"
        aria-label={label}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? "week-cell-error" : undefined}
        autoFocus
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === "Enter") {
            e.preventDefault();
            onCommit();
          } else if (e.key === "Escape") {
            e.preventDefault();
            onCancel();
          }
        }}
      />
      {error && (
        <span id="week-cell-error" role="alert" className="week-cell-error">
          {error}
        </span>
      )}
    </span>
  );
}
