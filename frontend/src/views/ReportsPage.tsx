// View `reports`: a period and a project, the matching entries with their totals, the CSV
// export, and the first PDF preview that opens the "Customize report" dialog. The dialog
// and the PDF renderer behind it are loaded only when a preview is opened. The totals come
// from the service's summary and the rows a page at a time into a table that holds only the
// rows in view, so a period of any length opens as quickly as a month.

import { ArrowDownToLine, CircleDollarSign, Clock, FileText, FolderKanban } from "lucide-react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { lazy, Suspense, useEffect, useMemo, useRef, useState } from "react";
import type { ReportEntry } from "../api/types";
import { ReportCharts } from "../charts/ReportCharts";
import { combinedPhase, LoadState } from "../components/LoadState";
import { SummaryCard } from "../components/SummaryCard";
import { useReportActions } from "../data/actions";
import { useProjectsQuery, useReportRowsQuery, useReportSummaryQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText, formatDate, formatDuration, formatMoney } from "../lib/format";
import {
  initialPeriod,
  periodBoundaries,
  periodCaption,
  reportProjectLabel,
  reportProjects,
  type PeriodKind,
  type PeriodState,
} from "../lib/report-period";
import "./overview.css";
import "./projects.css";
import "./reports.css";

const ReportDialog = lazy(() => import("../reports/ReportDialog"));

const NO_ENTRIES: ReportEntry[] = [];

export function ReportsPage() {
  const ui = useUiActions();
  const actions = useReportActions();
  // The main window's loaded list, archived projects included (listed after the active ones).
  const allProjects = useProjectsQuery(true).projects;
  const projects = useMemo(() => reportProjects(allProjects), [allProjects]);
  // "Today" is fixed for as long as the page is shown.
  const [opened] = useState(() => new Date());
  const [period, setPeriod] = useState<PeriodState>(() => initialPeriod(opened));
  const [projectId, setProjectId] = useState("all");
  const [previewPDF, setPreviewPDF] = useState<string | null>(null);
  const [preparing, setPreparing] = useState(false);

  const today = initialPeriod(opened).endDate;
  const bounds = periodBoundaries(period);
  const serviceProject = projectId === "all" ? "" : projectId;
  const args = { projectId: serviceProject, startAt: bounds.startAt, endAt: bounds.endAt };
  const summaryQuery = useReportSummaryQuery(serviceProject, bounds.startAt, bounds.endAt, bounds.valid);
  const rowsQuery = useReportRowsQuery(serviceProject, bounds.startAt, bounds.endAt, bounds.valid);
  const summary = summaryQuery.data;
  const pages = rowsQuery.data?.pages;
  const entries = useMemo(() => (pages ? pages.flatMap((p) => p.items) : NO_ENTRIES), [pages]);
  // Billed figures stand beside the worked ones only when a rule rounds an entry of the report.
  const billed = summary?.rounded ?? false;

  const chosen = projectId === "all" ? null : projects.find((p) => p.id === projectId);
  const projectLabel = projectId === "all" ? "All" : (chosen?.name ?? "Project");
  const initialTitle = projectId === "all" ? "Time report" : (chosen?.name ?? "Time report");
  const seconds = summary?.durationSeconds ?? 0;
  const cents = summary?.valueCents ?? 0;
  const billedSeconds = summary?.billedDurationSeconds ?? 0;
  const billedCents = summary?.billedValueCents ?? 0;
  // Totals not (yet) loaded would read as a real zero.
  const loaded = !bounds.valid || (combinedPhase(summaryQuery, rowsQuery) === "ready" && summary !== undefined);
  const countLine = loaded ? `${summary?.entries ?? 0} entries` : "— entries";

  const set = (patch: Partial<PeriodState>) => setPeriod((p) => ({ ...p, ...patch }));

  const exportCSV = () => {
    if (!bounds.valid) return;
    actions.exportCSV.mutate(args, {
      onSuccess: (text) => {
        if (text === "") return;
        ui.showNotice(actions.desktop ? "CSV file saved." : text);
      },
      onError: (error) => ui.showNotice(errorText(error, "Report export failed")),
    });
  };

  const openPreview = async () => {
    if (!bounds.valid || preparing) return;
    setPreparing(true);
    try {
      setPreviewPDF(await actions.preview.mutateAsync(args));
    } catch (error) {
      ui.showNotice(errorText(error, "Could not create report preview."));
    } finally {
      setPreparing(false);
    }
  };

  return (
    <div className="reports-page">
      <section className="card report-controls" aria-label="Report period">
        {period.kind === "month" && (
          <div className="filter-field">
            <label className="filter-label" htmlFor="report-month">
              MONTH
            </label>
            <input
              id="report-month"
              className="input"
              type="month"
              value={period.month}
              onChange={(e) => set({ month: e.target.value })}
            />
          </div>
        )}
        {period.kind === "range" && (
          <>
            <div className="filter-field">
              <label className="filter-label" htmlFor="report-start">
                Start date
              </label>
              <input
                id="report-start"
                className="input"
                type="date"
                max={period.endDate || today}
                value={period.startDate}
                onChange={(e) => set({ startDate: e.target.value })}
              />
            </div>
            <div className="filter-field">
              <label className="filter-label" htmlFor="report-end">
                End date
              </label>
              <input
                id="report-end"
                className="input"
                type="date"
                min={period.startDate || undefined}
                max={today}
                value={period.endDate}
                onChange={(e) => set({ endDate: e.target.value })}
              />
            </div>
          </>
        )}
        <div className="filter-field">
          <label className="filter-label" htmlFor="report-project">
            Project
          </label>
          <select id="report-project" className="select" value={projectId} onChange={(e) => setProjectId(e.target.value)}>
            <option value="all">All projects</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {reportProjectLabel(p)}
              </option>
            ))}
          </select>
        </div>
        <div className="filter-field">
          <label className="filter-label" htmlFor="report-kind">
            Period
          </label>
          <select
            id="report-kind"
            className="select"
            value={period.kind}
            onChange={(e) => set({ kind: e.target.value as PeriodKind })}
          >
            <option value="month">This month</option>
            <option value="all">All time</option>
            <option value="range">Date range</option>
          </select>
        </div>
        <div className="report-buttons">
          <button type="button" className="btn btn-outline" disabled={!bounds.valid} onClick={exportCSV}>
            <ArrowDownToLine size={16} aria-hidden="true" />
            Export CSV
          </button>
          <button type="button" className="btn" disabled={!bounds.valid || preparing} onClick={() => void openPreview()}>
            <FileText size={16} aria-hidden="true" />
            {preparing ? "Preparing…" : "Preview PDF"}
          </button>
        </div>
      </section>

      <div className="report-summary">
        <SummaryCard
          label="TIME"
          icon={Clock}
          value={loaded ? formatDuration(seconds) : "—"}
          caption={billed && loaded ? `Billed ${formatDuration(billedSeconds)} · ${countLine}` : countLine}
        />
        <SummaryCard
          label="EARNINGS"
          icon={CircleDollarSign}
          value={loaded ? formatMoney(cents) : "—"}
          caption={billed && loaded ? `Billed ${formatMoney(billedCents)} · USD` : "USD"}
        />
        <SummaryCard label="PROJECT" icon={FolderKanban} value={projectLabel} caption={periodCaption(period, opened)} />
      </div>

      <ReportCharts startAt={bounds.startAt} endAt={bounds.endAt} projectId={serviceProject} valid={bounds.valid} />

      <section className="card list-card report-entries" aria-labelledby="report-entries-title">
        <div className="list-card-head">
          <h2 id="report-entries-title">Entries</h2>
          <span className="badge tabular">{countLine}</span>
          <button
            type="button"
            className="btn btn-link list-card-link"
            disabled={!bounds.valid}
            onClick={exportCSV}
          >
            Export CSV <span aria-hidden="true">↗</span>
          </button>
        </div>
        {!bounds.valid ? (
          <p className="list-status">Choose a valid period to see its entries.</p>
        ) : (
          <LoadState query={[rowsQuery, summaryQuery]} what="report entries">
            <ReportTable
              entries={entries}
              total={Math.max(summary?.entries ?? 0, entries.length)}
              billed={billed}
              more={rowsQuery.hasNextPage}
              loading={rowsQuery.isFetchingNextPage}
              loadMore={() => void rowsQuery.fetchNextPage()}
            />
          </LoadState>
        )}
      </section>

      {previewPDF !== null && (
        <Suspense fallback={<p className="report-loading" role="status">Loading report editor…</p>}>
          <ReportDialog
            pdf={previewPDF}
            initialTitle={initialTitle}
            projectId={serviceProject}
            startAt={bounds.startAt}
            endAt={bounds.endAt}
            onClose={() => setPreviewPDF(null)}
            onSaved={() => ui.showNotice("PDF saved.")}
          />
        </Suspense>
      )}
    </div>
  );
}

// Rows are about this tall at full width; measured rows (two lines when narrow) replace it.
const ROW_HEIGHT = 45;
// Rows drawn beyond the visible ones on each side, so a short scroll shows no gap.
const OVERSCAN = 12;
// The next page is asked for when the view comes this close to the last loaded row.
const LOAD_AHEAD = 100;
// A report of up to this many rows is drawn whole in the card, as a plain table.
const WHOLE_TABLE_ROWS = 200;

interface TableProps {
  entries: readonly ReportEntry[];
  /** The report's number of rows (the summary's count; the loaded rows until it is known). */
  total: number;
  billed: boolean;
  more: boolean;
  loading: boolean;
  loadMore: () => void;
}

function ReportTable({ entries, total, billed, more, loading, loadMore }: TableProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const windowed = total > WHOLE_TABLE_ROWS;
  const virtualizer = useVirtualizer({
    enabled: windowed,
    count: total,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    getItemKey: (index) => entries[index]?.id ?? `row-${index}`,
  });
  const virtualRows = virtualizer.getVirtualItems();
  const rows = windowed ? virtualRows : entries.map((e, index) => ({ index, key: e.id, start: 0, end: 0 }));
  const lastShown = rows.length > 0 ? rows[rows.length - 1].index : -1;
  // Pages come in the report's order, so a view far down asks for the pages before it in turn.
  useEffect(() => {
    if (more && !loading && lastShown + LOAD_AHEAD >= entries.length) loadMore();
  }, [more, loading, lastShown, entries.length, loadMore]);

  const columns = billed ? 7 : 5;
  const before = windowed && rows.length > 0 ? rows[0].start : 0;
  const after = windowed && rows.length > 0 ? virtualizer.getTotalSize() - rows[rows.length - 1].end : 0;
  const measure = windowed ? virtualizer.measureElement : undefined;
  // A long report scrolls inside its card, where the keyboard can scroll it too.
  const scrolling = windowed
    ? { tabIndex: 0, role: "region", "aria-label": `Report entries, ${total} rows` }
    : {};
  return (
    <div ref={scroller} className={windowed ? "report-table-wrap report-scroll" : "report-table-wrap"} {...scrolling}>
      <table className={billed ? "report-table billed" : "report-table"} aria-rowcount={total + 1}>
        <colgroup>
          <col />
          <col className="col-project" />
          <col className="col-date date-column" />
          <col className="col-duration" />
          {billed && <col className="col-duration" />}
          <col className="col-earnings" />
          {billed && <col className="col-earnings" />}
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">Description</th>
            <th scope="col" className="wide-only">
              Project
            </th>
            <th scope="col" className="date-column">
              Date
            </th>
            <th scope="col">{billed ? "Worked" : "Duration"}</th>
            {billed && <th scope="col">Billed</th>}
            <th scope="col" className="num">
              Earnings
            </th>
            {billed && (
              <th scope="col" className="num">
                Billed value
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {/* Spacers without cells: a cell spanning every column would keep the width of the
              project column that narrow windows hide. */}
          {before > 0 && (
            <tr className="report-spacer" aria-hidden="true" style={{ height: before }} />
          )}
          {rows.map((row) => {
            const entry = entries[row.index];
            if (!entry) {
              return (
                <tr key={row.key} data-index={row.index} ref={measure} aria-rowindex={row.index + 2}>
                  <td colSpan={columns} className="muted">
                    Loading…
                  </td>
                </tr>
              );
            }
            const description = entry.description || "Time entry";
            return (
              <tr key={row.key} data-index={row.index} ref={measure} aria-rowindex={row.index + 2}>
                <td className="strong">
                  <span className="truncate" title={description}>
                    {description}
                  </span>
                  <span className="truncate cell-narrow" title={entry.projectName}>
                    {entry.projectName}
                  </span>
                  {billed && <span className="truncate cell-narrow billed-narrow">{formatDate(entry.startedAt)}</span>}
                </td>
                <td className="muted wide-only">
                  <span className="truncate" title={entry.projectName}>
                    {entry.projectName}
                  </span>
                </td>
                <td className="tabular date-column">{formatDate(entry.startedAt)}</td>
                <td className="tabular">{formatDuration(entry.durationSeconds)}</td>
                {billed && <td className="tabular">{formatDuration(entry.billedDurationSeconds)}</td>}
                <td className={billed ? "tabular num" : "tabular num strong"}>{formatMoney(entry.valueCents)}</td>
                {billed && <td className="tabular num strong">{formatMoney(entry.billedValueCents)}</td>}
              </tr>
            );
          })}
          {after > 0 && (
            <tr className="report-spacer" aria-hidden="true" style={{ height: after }} />
          )}
        </tbody>
      </table>
      {total === 0 && <p className="list-status table-empty">No entries for this period.</p>}
    </div>
  );
}
