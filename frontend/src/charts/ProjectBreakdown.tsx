// A period's projects with their share of the time and of the earnings: a table whose bars
// draw the time share, so that the numbers and the picture are one and the same.

import { memo } from "react";
import { Tooltip } from "../components/Tooltip";
import { useProjectColorOf } from "../components/ProjectColors";
import { formatShare, type ChartData } from "../lib/charts";
import { formatDuration, formatMoney } from "../lib/format";

export const ProjectBreakdown = memo(function ProjectBreakdown({ data, title }: { data: ChartData; title: string }) {
  const colorOf = useProjectColorOf();
  return (
    <div className="project-breakdown">
      <table className="breakdown-table">
        <caption className="sr-only">{title}</caption>
        <thead>
          <tr>
            <th scope="col">Project</th>
            <th scope="col" className="wide-only">
              <span className="sr-only">Share of time, drawn</span>
            </th>
            <th scope="col">Time</th>
            <th scope="col" className="num">
              Share
            </th>
            <th scope="col" className="num">
              Earnings
            </th>
            <th scope="col" className="num">
              Share
            </th>
          </tr>
        </thead>
        <tbody>
          {data.projects.map((p) => (
            <tr key={p.projectId} data-testid="breakdown-row">
              <th scope="row">
                <span className="breakdown-name">
                  <span className="dot" style={{ background: colorOf(p.projectId) }} aria-hidden="true" />
                  <span className="truncate" title={p.projectName}>
                    {p.projectName}
                  </span>
                </span>
              </th>
              <td className="wide-only breakdown-bar-cell" aria-hidden="true">
                <Tooltip
                  label={`${p.projectName}: ${formatDuration(p.seconds)} (${formatShare(p.timeShare)}), ${formatMoney(p.valueCents)} (${formatShare(p.valueShare)})`}
                  side="top"
                >
                  <span className="breakdown-bar">
                    <span style={{ width: `${p.timeShare * 100}%`, background: colorOf(p.projectId) }} />
                  </span>
                </Tooltip>
              </td>
              <td className="tabular">{formatDuration(p.seconds)}</td>
              <td className="tabular num">{formatShare(p.timeShare)}</td>
              <td className="tabular num strong">{formatMoney(p.valueCents)}</td>
              <td className="tabular num">{formatShare(p.valueShare)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
});
