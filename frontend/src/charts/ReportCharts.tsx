// The reports page's charts for the chosen period and project: hours per day (per week over
// 62 days, and for all time) and the projects' shares of time and earnings.

import { useMemo } from "react";
import { LoadState } from "../components/LoadState";
import { useChartQuery } from "../data/queries";
import { chartBucketFor, chartData } from "../lib/charts";
import { HoursChart } from "./HoursChart";
import { ProjectBreakdown } from "./ProjectBreakdown";
import "./charts.css";

interface Props {
  /** The period's bounds, "" and "" for all time. */
  startAt: string;
  endAt: string;
  /** A project id, or "" for all projects. */
  projectId: string;
  /** False while the period cannot be asked for. */
  valid: boolean;
}

export function ReportCharts({ startAt, endAt, projectId, valid }: Props) {
  const bucket = chartBucketFor(startAt, endAt);
  const query = useChartQuery(startAt, endAt, bucket, valid);
  const data = useMemo(() => (query.data ? chartData(query.data, projectId) : null), [query.data, projectId]);
  if (!valid) return null;
  const per = bucket === "week" ? "week" : "day";
  return (
    <div className="report-charts">
      <section className="card chart-card" aria-labelledby="report-hours-title">
        <div className="list-card-head">
          <h2 id="report-hours-title">Hours per {per}</h2>
        </div>
        <LoadState query={query} what="the chart">
          {data && (data.seconds > 0 ? <HoursChart data={data} title={`Hours per ${per}`} /> : <NoTime />)}
        </LoadState>
      </section>
      <section className="card chart-card" aria-labelledby="report-breakdown-title">
        <div className="list-card-head">
          <h2 id="report-breakdown-title">By project</h2>
        </div>
        <LoadState query={query} what="the projects">
          {data && (data.projects.length > 0 ? <ProjectBreakdown data={data} title="Time and earnings by project" /> : <NoTime />)}
        </LoadState>
      </section>
    </div>
  );
}

function NoTime() {
  return <p className="list-status">No time tracked in this period.</p>;
}
