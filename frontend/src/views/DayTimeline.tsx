// A day as a vertical timeline: the entries as blocks in their project's colour (entries that
// share time side by side, marked), the running timer, and the untracked active time — when
// the user was at the computer and nothing was tracked — each stretch with "Add entry"
// prefilled; several chosen stretches become one entry.

import { Plus } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { TimelineBlock } from "../api/types";
import { LoadState } from "../components/LoadState";
import { useProjectColor } from "../components/ProjectColors";
import { useTimelineQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { formatDuration, formatTime, formatTopBarDate } from "../lib/format";
import { joinStretches, placeBlocks, type PlacedBlock } from "../lib/timeline";
import "./week.css";

/** Height of one hour on the scale, in pixels. */
const HOUR_PX = 40;
/** Share of the width for entries and the timer, in percent. */
const TRACKED_SHARE = 62;

interface Props {
  dayStart: Date;
  dayEnd: Date;
  title: string;
}

export function DayTimelineCard({ dayStart, dayEnd, title }: Props) {
  const query = useTimelineQuery(dayStart.toISOString(), dayEnd.toISOString());
  return (
    <section className="card timeline-card" aria-label={title}>
      <h2 className="timeline-title">{title}</h2>
      <LoadState query={query} what="timeline">
        {query.data && (
          <Timeline
            key={dayStart.toISOString()}
            blocks={query.data.blocks}
            dayStart={dayStart}
            dayEnd={dayEnd}
            trackedSeconds={query.data.trackedSeconds}
            untrackedSeconds={query.data.untrackedSeconds}
          />
        )}
      </LoadState>
    </section>
  );
}

interface TimelineProps {
  blocks: readonly TimelineBlock[];
  dayStart: Date;
  dayEnd: Date;
  trackedSeconds: number;
  untrackedSeconds: number;
}

function Timeline({ blocks, dayStart, dayEnd, trackedSeconds, untrackedSeconds }: TimelineProps) {
  const ui = useUiActions();
  const [chosen, setChosen] = useState<string[]>([]);
  const placed = useMemo(() => placeBlocks(blocks, dayStart.getTime(), dayEnd.getTime()), [blocks, dayStart, dayEnd]);
  const scroller = useRef<HTMLDivElement>(null);
  const firstTop = placed[0]?.top;
  // The day opens at its first block rather than at midnight.
  useEffect(() => {
    const el = scroller.current;
    if (el && firstTop !== undefined) el.scrollTop = Math.max(0, (firstTop / 100) * el.scrollHeight - HOUR_PX);
  }, [firstTop]);
  const hours = Math.round((dayEnd.getTime() - dayStart.getTime()) / 3_600_000);
  const keyOf = (b: TimelineBlock) => `${b.kind}:${b.entryId}:${b.startedAt}`;
  const stretches = blocks.filter((b) => b.kind === "untracked");
  const chosenStretches = stretches.filter((b) => chosen.includes(keyOf(b)));
  const addEntry = (times: { startedAt: string; endedAt: string } | null) => {
    if (times) ui.openEntryDialog(null, "", times);
  };

  return (
    <>
      <div className="timeline-tools">
        <p className="timeline-summary tabular">
          Tracked <strong>{formatDuration(trackedSeconds)}</strong> · Untracked <strong>{formatDuration(untrackedSeconds)}</strong>
        </p>
        {chosenStretches.length > 1 && (
          <button type="button" className="btn btn-sm" onClick={() => addEntry(joinStretches(chosenStretches))}>
            <Plus size={15} aria-hidden="true" />
            Add one entry for {chosenStretches.length} stretches
          </button>
        )}
      </div>
      {blocks.length === 0 && <p className="list-status">Nothing tracked or active on this day.</p>}
      {/* Focusable, so the day scrolls from the keyboard too. */}
      <div className="timeline-scroll" ref={scroller} tabIndex={0} role="group" aria-label="Hours of the day">
        <div className="timeline" style={{ height: hours * HOUR_PX }}>
          <ol className="timeline-hours" aria-hidden="true">
            {Array.from({ length: hours }, (_, h) => {
              const at = new Date(dayStart.getTime() + h * 3_600_000);
              return (
                <li key={h} style={{ top: h * HOUR_PX }}>
                  {formatTime(at)}
                </li>
              );
            })}
          </ol>
          <ol className="timeline-blocks" aria-label="Blocks of the day, in order">
            {placed.map((p) => (
              <Block
                key={keyOf(p.block)}
                placed={p}
                chosen={chosen.includes(keyOf(p.block))}
                onChoose={(on) => setChosen((list) => (on ? [...list, keyOf(p.block)] : list.filter((k) => k !== keyOf(p.block))))}
                onAdd={() => addEntry({ startedAt: p.block.startedAt, endedAt: p.block.endedAt })}
              />
            ))}
          </ol>
        </div>
      </div>
    </>
  );
}

interface BlockProps {
  placed: PlacedBlock;
  chosen: boolean;
  onChoose(on: boolean): void;
  onAdd(): void;
}

function Block({ placed, chosen, onChoose, onAdd }: BlockProps) {
  const { block, top, height, lane, lanes } = placed;
  const color = useProjectColor(block.projectId);
  const times = `${formatTime(block.startedAt)}–${formatTime(block.endedAt)}`;
  const style = {
    top: `${top}%`,
    height: `${height}%`,
    // Tracked blocks share the left 62% of the width in lanes; untracked ones sit to the right.
    ...(block.kind === "untracked" ? {} : { left: `${(lane * TRACKED_SHARE) / lanes}%`, width: `${TRACKED_SHARE / lanes}%`, "--block-color": color }),
  } as CSSProperties;

  if (block.kind === "untracked") {
    return (
      <li className={`timeline-block untracked${chosen ? " chosen" : ""}`} style={style}>
        <label className="untracked-choose">
          <input type="checkbox" checked={chosen} onChange={(e) => onChoose(e.target.checked)} aria-label={`Choose untracked time ${times}`} />
          <span className="timeline-block-text">
            Untracked {times} · {formatDuration(block.durationSeconds)}
          </span>
        </label>
        <button type="button" className="btn btn-outline btn-sm" aria-label={`Add entry for ${times}`} onClick={onAdd}>
          Add entry
        </button>
      </li>
    );
  }
  const name = block.description || block.projectName;
  return (
    <li className={`timeline-block ${block.kind}${block.overlaps ? " overlaps" : ""}`} style={style}>
      {/* First, so that a short block still says it. */}
      {block.overlaps && <span className="timeline-overlap">Overlaps</span>}
      <span className="timeline-block-text" title={`${name} · ${block.projectName} · ${times}`}>
        <strong>{block.kind === "timer" ? "Running: " : ""}{name}</strong> <span className="muted">{block.projectName}</span> {times}
      </span>
    </li>
  );
}

/** The timeline with its own day choice, for the entries page: previous day, today, next day. */
export function DayTimelinePicker() {
  const [day, setDay] = useState(() => {
    const now = new Date();
    return new Date(now.getFullYear(), now.getMonth(), now.getDate());
  });
  const shift = (days: number) => setDay((d) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + days));
  const end = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1);
  return (
    <div className="timeline-picker">
      <div className="week-nav" role="group" aria-label="Choose a day">
        <button type="button" className="btn btn-outline btn-sm" onClick={() => shift(-1)}>
          Previous day
        </button>
        <button
          type="button"
          className="btn btn-outline btn-sm"
          onClick={() => {
            const now = new Date();
            setDay(new Date(now.getFullYear(), now.getMonth(), now.getDate()));
          }}
        >
          Today
        </button>
        <button type="button" className="btn btn-outline btn-sm" onClick={() => shift(1)}>
          Next day
        </button>
      </div>
      <DayTimelineCard dayStart={day} dayEnd={end} title={`Timeline of ${formatTopBarDate(day)}`} />
    </div>
  );
}
