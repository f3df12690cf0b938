// View `entries`: the paged entry table with search, project filter and a date range.

import { useQuery } from "@tanstack/react-query";
import { Pencil, Search, Trash2 } from "lucide-react";
import { useState } from "react";
import type { Entry } from "../api/types";
import { Tooltip } from "../components/Tooltip";
import { queryKeys } from "../data/queries";
import {
  DEFAULT_PAGE_SIZE,
  fromBoundary,
  fromDateAllowed,
  PAGE_SIZES,
  pagination,
  toBoundary,
  toDateAllowed,
} from "../lib/entries";
import { formatDate, formatDuration, formatMoney, formatTime } from "../lib/format";
import { useMainWindow } from "../frame/MainWindowContext";
import "./entries.css";
import "./projects.css";

export function EntriesPage() {
  const mw = useMainWindow();
  const [search, setSearch] = useState("");
  const [projectId, setProjectId] = useState("");
  const [fromDate, setFromDate] = useState("");
  const [toDate, setToDate] = useState("");
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState<number>(DEFAULT_PAGE_SIZE);

  const from = fromBoundary(fromDate);
  const to = toBoundary(toDate);
  const query = useQuery({
    queryKey: queryKeys.entryPage(projectId, search, from, to, page, pageSize),
    queryFn: () => mw.api.entryPage(projectId, search, from, to, page, pageSize),
  });
  const total = query.data?.total ?? 0;
  const line = pagination(total, page, pageSize);

  return (
    <section className="card entries-card" aria-label="Time entries">
      <div className="tools-line entries-filters">
        <label className="search-field">
          <Search size={16} aria-hidden="true" />
          <input
            className="input"
            type="search"
            placeholder="Search entries..."
            value={search}
            onChange={(e) => {
              setSearch(e.target.value);
              setPage(1);
            }}
          />
        </label>
        <label className="filter-field">
          <span className="filter-label">Project</span>
          <select
            className="select"
            value={projectId}
            onChange={(e) => {
              setProjectId(e.target.value);
              setPage(1);
            }}
          >
            <option value="">All projects</option>
            {mw.projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
        <label className="filter-field">
          <span className="filter-label">From</span>
          <input
            className="input"
            type="date"
            max={toDate || undefined}
            value={fromDate}
            onChange={(e) => {
              if (!fromDateAllowed(e.target.value, toDate)) return;
              setFromDate(e.target.value);
              setPage(1);
            }}
          />
        </label>
        <label className="filter-field">
          <span className="filter-label">To</span>
          <input
            className="input"
            type="date"
            min={fromDate || undefined}
            value={toDate}
            onChange={(e) => {
              if (!toDateAllowed(e.target.value, fromDate)) return;
              setToDate(e.target.value);
              setPage(1);
            }}
          />
        </label>
        <span className="tools-count tabular">{total} entries</span>
      </div>

      {query.isPending ? (
        <p className="list-status">Loading entries…</p>
      ) : query.isError ? (
        <p className="list-status">Could not load entries.</p>
      ) : (
        <EntryTable entries={query.data.items} />
      )}

      <div className="pagination">
        <span className="tabular">{line.range}</span>
        <label className="rows-field">
          <span>Rows</span>
          <select
            className="select select-sm"
            aria-label="Rows per page"
            value={pageSize}
            onChange={(e) => {
              setPageSize(Number(e.target.value));
              setPage(1);
            }}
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
  );
}

function EntryTable({ entries }: { entries: readonly Entry[] }) {
  const mw = useMainWindow();
  return (
    <>
      <table className="entries-table">
        <thead>
          <tr>
            <th scope="col">Description</th>
            <th scope="col">Project</th>
            <th scope="col">Date</th>
            <th scope="col">Start–end</th>
            <th scope="col">Duration</th>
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
            const named = entry.description || "time entry";
            return (
              <tr key={entry.id}>
                <td className="entry-cell-description">{description}</td>
                <td className="muted">{entry.projectName}</td>
                <td className="tabular">{formatDate(entry.startedAt)}</td>
                <td className="tabular">
                  {formatTime(entry.startedAt)}–{formatTime(entry.endedAt)}
                </td>
                <td className="tabular">{formatDuration(entry.durationSeconds)}</td>
                <td className="tabular num strong">{formatMoney(entry.valueCents)}</td>
                <td className="row-actions">
                  <Tooltip label="Edit entry">
                    <button
                      type="button"
                      className="icon-btn icon-btn-sm"
                      aria-label={`Edit ${named}`}
                      onClick={() => mw.openEntryDialog(entry)}
                    >
                      <Pencil size={15} aria-hidden="true" />
                    </button>
                  </Tooltip>
                  <Tooltip label="Delete entry">
                    <button
                      type="button"
                      className="icon-btn icon-btn-sm danger"
                      aria-label={`Delete ${named}`}
                      onClick={() => mw.askConfirmation({ kind: "deleteEntry", entryId: entry.id })}
                    >
                      <Trash2 size={15} aria-hidden="true" />
                    </button>
                  </Tooltip>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {entries.length === 0 && <p className="list-status table-empty">No entries match these filters.</p>}
    </>
  );
}
