// The overview's chart: hours per day over the last 14 days, stacked by project.

import { useMemo, useState } from "react";
import { LoadState } from "../components/LoadState";
import { useChartQuery } from "../data/queries";
import { chartData, lastDays, OVERVIEW_CHART_DAYS } from "../lib/charts";
import { formatDuration } from "../lib/format";
import { HoursChart } from "./HoursChart";
import "./charts.css";

export function OverviewChart() {
  // The 14 days end with the day the page was opened.
  const [period] = useState(() => lastDays(new Date()));
  const query = useChartQuery(period.startAt, period.endAt, "day");
  // Kept while the answer is the same, so that a reload after every timer change does not
  // draw the chart again.
  const data = useMemo(() => (query.data ? chartData(query.data) : null), [query.data]);
  const title = `Last ${OVERVIEW_CHART_DAYS} days`;
  return (
    <section className="card chart-card overview-chart" aria-labelledby="overview-chart-title">
      <div className="list-card-head">
        <h2 id="overview-chart-title">{title}</h2>
        <span className="badge tabular">{data ? formatDuration(data.seconds) : "—"}</span>
      </div>
      <LoadState query={query} what="the chart">
        {data && <HoursChart data={data} title={`Hours per day, ${title.toLowerCase()}`} />}
      </LoadState>
    </section>
  );
}
