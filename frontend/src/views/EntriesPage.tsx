// View `entries`: the paged entry table with search, project filter and a date range.

import type { Entry, EntryFilter } from "../api/types";
import { DateFilterField, SearchField } from "../components/FilterFields";
import { LoadState } from "../components/LoadState";
import { ProjectOptions } from "../components/ProjectOptions";
import { RowActions } from "../components/RowActions";
import { useEntryPageQuery, useProjectsQuery } from "../data/queries";
import { ENTRY_SEARCH_ID, useUiActions } from "../frame/ui-state";
import {
  DEFAULT_PAGE_SIZE,
  fromBoundary,
  fromDateAllowed,
  laterDayHint,
  PAGE_SIZES,
  pagination,
  toBoundary,
  toDateAllowed,
} from "../lib/entries";
import { formatDate, formatDuration, formatMoney, formatTime } from "../lib/format";
import { shortLabel } from "../lib/text-limits";
import { useState } from "react";
import { DayTimelinePicker } from "./DayTimeline";
import { RecentlyDeleted } from "./RecentlyDeleted";
import "./entries.css";
import "./projects.css";

export function EntriesPage() {
  const { projects } = useProjectsQuery(true);
  const [search, setSearch] = useState("");
  const [projectId, setProjectId] = useState("");
  const [fromDate, setFromDate] = useState("");
  const [toDate, setToDate] = useState("");
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState<number>(DEFAULT_PAGE_SIZE);

  /** Every filter change returns to page 1. */
  const refilter =
    <T,>(set: (value: T) => void) =>
    (value: T) => {
      set(value);
      setPage(1);
    };
  const filter: EntryFilter = { projectId, search, from: fromBoundary(fromDate), to: toBoundary(toDate), page, pageSize };
  // While the next page or search loads, the previous answer stays on screen.
  const query = useEntryPageQuery(filter);
  const total = query.data?.total ?? 0;
  const line = pagination(total, page, pageSize);

  return (
    <>
    <section className="card entries-card" aria-label="Time entries">
      <div className="tools-line entries-filters">
        <SearchField
          id={ENTRY_SEARCH_ID}
          label="Search entries"
          placeholder="Search entries..."
          value={search}
          onChange={refilter(setSearch)}
        />
        <label className="filter-field filter-project">
          <span className="filter-label">Project</span>
          <select
            className="select"
            value={projectId}
            onChange={(e) => refilter(setProjectId)(e.target.value)}
          >
            <option value="">All projects</option>
            <ProjectOptions projects={projects} />
          </select>
        </label>
        <DateFilterField
          label="From"
          value={fromDate}
          max={toDate}
          allowed={(date) => fromDateAllowed(date, toDate)}
          onChange={refilter(setFromDate)}
        />
        <DateFilterField
          label="To"
          value={toDate}
          min={fromDate}
          allowed={(date) => toDateAllowed(date, fromDate)}
          onChange={refilter(setToDate)}
        />
        <span className="tools-count tabular">{query.data ? `${total} entries` : "— entries"}</span>
      </div>

      <LoadState query={query} what="entries">
        {query.data && <EntryTable entries={query.data.items} loading={query.isPlaceholderData} />}
      </LoadState>

      <div className="pagination">
        <span className="tabular">{query.data ? line.range : "—"}</span>
        <label className="rows-field">
          <span>Rows</span>
          <select
            className="select select-sm"
            aria-label="Rows per page"
            value={pageSize}
            onChange={(e) => refilter(setPageSize)(Number(e.target.value))}
          >
            {PAGE_SIZES.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        </label>
        <div className="pager">
          <button
            type="button"
            className="btn btn-outline btn-sm"
            disabled={line.previousDisabled}
            onClick={() => setPage((p) => p - 1)}
          >
            Previous
          </button>
          <span className="tabular">{line.pageText}</span>
          <button type="button" className="btn btn-outline btn-sm" disabled={line.nextDisabled} onClick={() => setPage((p) => p + 1)}>
            Next
          </button>
        </div>
      </div>
    </section>
    <RecentlyDeleted />
    <DayTimelinePicker />
    </>
  );
}

function EntryTable({ entries, loading }: { entries: readonly Entry[]; loading: boolean }) {
  const ui = useUiActions();
  return (
    <div className="entries-table-wrap" aria-busy={loading || undefined}>
      <table className={`entries-table${loading ? " is-loading" : ""}`}>
        <colgroup>
          <col className="col-description" />
          <col className="col-project" />
          <col className="col-date" />
          <col className="col-times" />
          <col className="col-duration" />
          <col className="col-earnings" />
          <col className="col-actions" />
        </colgroup>
        <thead>
          <tr>
            <th scope="col">Description</th>
            <th scope="col" className="wide-only">
              Project
            </th>
            <th scope="col" className="wide-only">
              Date
            </th>
            <th scope="col">Start–end</th>
            <th scope="col" className="wide-only">
              Duration
            </th>
            <th scope="col" className="num">
              Earnings
            </th>
            <th scope="col">
              <span className="sr-only">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {entries.map((entry) => {
            const description = entry.description || "Time entry";
            // A description may run to 2,000 bytes: the buttons' names carry its start only.
            const named = shortLabel(entry.description) || "time entry";
            const hint = laterDayHint(entry.startedAt, entry.endedAt);
            return (
              <tr key={entry.id}>
                <td className="entry-cell-description">
                  <span className="truncate" title={description}>
                    {description}
                  </span>
                  <span className="truncate cell-narrow" title={entry.projectName}>
                    {entry.projectName}
                  </span>
                </td>
                <td className="muted wide-only">
                  <span className="truncate" title={entry.projectName}>
                    {entry.projectName}
                  </span>
                </td>
                <td className="tabular nowrap wide-only">{formatDate(entry.startedAt)}</td>
                <td className="tabular nowrap">
                  <span className="cell-narrow">
                    {formatDate(entry.startedAt)}
                    {hint && <span className="later-day later-day-narrow"> {hint}</span>}
                  </span>
                  {formatTime(entry.startedAt)}–{formatTime(entry.endedAt)}
                  {hint && (
                    <span className="later-day" title={`Ends on ${formatDate(entry.endedAt)}`}>
                      {" "}
                      {hint}
                    </span>
                  )}
                </td>
                <td className="tabular nowrap wide-only">{formatDuration(entry.durationSeconds)}</td>
                <td className="tabular num strong nowrap">
                  {formatMoney(entry.valueCents)}
                  <span className="cell-narrow">{formatDuration(entry.durationSeconds)}</span>
                </td>
                <td>
                  <RowActions
                    editTooltip="Edit entry"
                    editLabel={`Edit ${named}`}
                    deleteTooltip="Delete entry"
                    deleteLabel={`Delete ${named}`}
                    onEdit={() => ui.openEntryDialog(entry)}
                    onDelete={() => ui.askConfirmation({ kind: "deleteEntry", entryId: entry.id })}
                  />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {entries.length === 0 && <p className="list-status table-empty">No entries match these filters.</p>}
    </div>
  );
}
