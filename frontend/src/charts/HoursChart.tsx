// Hours per day or week as columns stacked by project, drawn with plain elements (no chart
// library: a stacked column chart is a few boxes of CSS, which keeps the page bundle small).
// The columns are a picture only: each shows its exact figures in a tooltip on hover, and the
// same numbers are a table below it, hidden from sight until "Show table" but always read by
// screen readers.

import { memo, useId, useState } from "react";
import { Tooltip } from "../components/Tooltip";
import { useProjectColorOf } from "../components/ProjectColors";
import { formatDuration, formatMoney } from "../lib/format";
import { bucketShortLabel, type ChartData, type ChartRow } from "../lib/charts";

const HOUR = 3600;
/** Steps of the hour scale, in hours; the first one that gives at most four lines is used. */
const STEPS = [1, 2, 4, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000];

/** The scale's top and its lines, in seconds: at least one hour. */
export function hourScale(maxSeconds: number): { top: number; lines: number[] } {
  const hours = Math.max(maxSeconds / HOUR, 1);
  const step = STEPS.find((s) => hours / s <= 4) ?? Math.ceil(hours / 4);
  const count = Math.max(1, Math.ceil(hours / step));
  const lines = Array.from({ length: count }, (_, i) => (i + 1) * step * HOUR);
  return { top: count * step * HOUR, lines };
}

/** Which columns are labelled: every one when there are few, else an even spread. */
function labelEvery(count: number): number {
  return Math.max(1, Math.ceil(count / 14));
}

interface Props {
  data: ChartData;
  /** The chart's name, for the table's caption ("Hours per day, last 14 days"). */
  title: string;
}

/** Drawn again only when its data or title change (its data is kept while a reload answers the same). */
export const HoursChart = memo(function HoursChart({ data, title }: Props) {
  const colorOf = useProjectColorOf();
  const [tableShown, setTableShown] = useState(false);
  const tableId = useId();
  const scale = hourScale(data.maxSeconds);
  const every = labelEvery(data.rows.length);
  const unit = data.kind === "week" ? "Week" : "Day";
  const legend = data.projects.filter((p) => p.seconds > 0);

  return (
    <div className="hours-chart">
      <div className="hours-chart-plot" aria-hidden="true" data-testid="hours-chart-plot">
        <div className="hours-chart-lines">
          {scale.lines.map((s) => (
            <span key={s} className="hours-chart-line" style={{ bottom: `${(s / scale.top) * 100}%` }}>
              <span className="hours-chart-tick tabular">{s / HOUR}h</span>
            </span>
          ))}
        </div>
        {/* Many columns (a long period by week) stand side by side without gaps. */}
        <div className={data.rows.length > 60 ? "hours-chart-columns dense" : "hours-chart-columns"}>
          {data.rows.map((row, i) => (
            <Tooltip key={row.startAt} label={<ColumnFigures row={row} />} side="top">
              <div className="hours-chart-column" data-label={row.label} data-seconds={row.seconds}>
                <div className="hours-chart-stack" style={{ height: `${(row.seconds / scale.top) * 100}%` }}>
                  {row.parts.map((part) => (
                    <span
                      key={part.projectId}
                      className="hours-chart-part"
                      style={{ flexGrow: part.seconds, background: colorOf(part.projectId) }}
                    />
                  ))}
                </div>
                {i % every === 0 && <ShortLabel startAt={row.startAt} kind={data.kind} />}
              </div>
            </Tooltip>
          ))}
        </div>
      </div>

      {legend.length > 1 && (
        <ul className="hours-chart-legend" aria-hidden="true">
          {legend.map((p) => (
            <li key={p.projectId}>
              <span className="dot" style={{ background: colorOf(p.projectId) }} />
              <span className="truncate" title={p.projectName}>
                {p.projectName}
              </span>
            </li>
          ))}
        </ul>
      )}

      <button
        type="button"
        className="btn btn-link hours-chart-toggle"
        aria-expanded={tableShown}
        aria-controls={tableId}
        onClick={() => setTableShown((v) => !v)}
      >
        {tableShown ? "Hide table" : "Show table"}
      </button>
      <div id={tableId} className={tableShown ? "report-table-wrap hours-chart-table" : "sr-only"}>
        <table className="report-table">
          <caption className="sr-only">{title}</caption>
          <thead>
            <tr>
              <th scope="col">{unit}</th>
              <th scope="col">Projects</th>
              <th scope="col">Time</th>
              <th scope="col" className="num">
                Earnings
              </th>
            </tr>
          </thead>
          <tbody>
            {data.rows.map((row) => (
              <tr key={row.startAt} data-testid="chart-table-row">
                <th scope="row" className="tabular">
                  {row.label}
                </th>
                <td>
                  {row.parts.length === 0
                    ? "—"
                    : row.parts.map((p) => `${p.projectName} ${formatDuration(p.seconds)}`).join(", ")}
                </td>
                <td className="tabular">{row.parts.length === 0 ? "—" : formatDuration(row.seconds)}</td>
                <td className="tabular num">{row.parts.length === 0 ? "—" : formatMoney(row.valueCents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
});

function ShortLabel({ startAt, kind }: { startAt: string; kind: ChartData["kind"] }) {
  const [top, bottom] = bucketShortLabel(startAt, kind);
  return (
    <span className="hours-chart-label">
      <span>{top}</span>
      <span className="tabular">{bottom}</span>
    </span>
  );
}

/** A column's tooltip: its day or week, its total and each project's share of it. */
function ColumnFigures({ row }: { row: ChartRow }) {
  return (
    <span className="hours-chart-tip">
      <strong>{row.label}</strong>
      <span className="tabular">
        {formatDuration(row.seconds)} · {formatMoney(row.valueCents)}
      </span>
      {row.parts.map((p) => (
        <span key={p.projectId} className="hours-chart-tip-line">
          <span className="truncate">{p.projectName}</span>
          <span className="tabular">
            {formatDuration(p.seconds)} · {formatMoney(p.valueCents)}
          </span>
        </span>
      ))}
    </span>
  );
}
