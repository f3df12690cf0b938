// The settings page's card for the daily reminder: a desktop notification "No timer is running"
// at a chosen time on chosen weekdays, off until the user turns it on.

import { useState } from "react";
import type { Reminder } from "../api/types";
import { errorField } from "../bridge";
import { useReminderAction } from "../data/actions";
import { useReminderQuery } from "../data/queries";
import { useUiActions } from "../frame/ui-state";
import { errorText } from "../lib/format";

/** Monday first, as the service counts them: bit 0 is Monday … bit 6 Sunday. */
const WEEKDAYS = [0, 1, 2, 3, 4, 5, 6].map((i) => ({
  bit: 1 << i,
  // 2024-01-01 was a Monday.
  name: new Date(2024, 0, 1 + i).toLocaleDateString(undefined, { weekday: "long" }),
  short: new Date(2024, 0, 1 + i).toLocaleDateString(undefined, { weekday: "short" }),
}));

const OFF: Reminder = { enabled: false, time: "09:30", weekdays: 0x1f };

export function ReminderCard() {
  const ui = useUiActions();
  const saved = useReminderQuery().data ?? OFF;
  const save = useReminderAction();
  const [edited, setEdited] = useState<Reminder | null>(null);
  const [error, setError] = useState<{ field: string; message: string } | null>(null);
  const reminder = edited ?? saved;
  const set = (patch: Partial<Reminder>) => {
    setError(null);
    setEdited({ ...reminder, ...patch });
  };

  const submit = () => {
    save.mutate(reminder, {
      onSuccess: (r) => {
        setEdited(null);
        ui.showNotice(r.enabled ? "Reminder saved." : "Reminder turned off.");
      },
      onError: (e) => setError({ field: errorField(e) ?? "", message: errorText(e, "Could not save the reminder.") }),
    });
  };
  const errorFor = (field: string) => (error && error.field === field ? error.message : null);
  const timeError = errorFor("time");
  const dayError = errorFor("weekdays");
  const otherError = error && !timeError && !dayError ? error.message : null;

  return (
    <section className="card settings-card" aria-labelledby="settings-reminder-title">
      <h2 id="settings-reminder-title">Reminder</h2>
      <p className="settings-line">A desktop notification when you have not started a timer by a time of day.</p>
      <form
        className="settings-away-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label className="settings-check">
          <input type="checkbox" checked={reminder.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
          Remind me when no timer is running
        </label>
        <label className="settings-label" htmlFor="reminder-time">
          At
        </label>
        <div className="settings-rate-field">
          <input
            id="reminder-time"
            className="input tabular settings-away-input"
            type="time"
            required
            value={reminder.time}
            aria-invalid={timeError ? true : undefined}
            aria-describedby={timeError ? "reminder-time-error" : undefined}
            onChange={(e) => set({ time: e.target.value })}
          />
        </div>
        {timeError && (
          <p id="reminder-time-error" className="field-error" role="alert">
            {timeError}
          </p>
        )}
        <fieldset
          className="reminder-days"
          aria-invalid={dayError ? true : undefined}
          aria-describedby={dayError ? "reminder-days-error" : undefined}
        >
          <legend className="settings-label">On</legend>
          {WEEKDAYS.map((d) => (
            <label key={d.bit} className="reminder-day" title={d.name}>
              <input
                type="checkbox"
                aria-label={d.name}
                checked={(reminder.weekdays & d.bit) !== 0}
                onChange={(e) => set({ weekdays: e.target.checked ? reminder.weekdays | d.bit : reminder.weekdays & ~d.bit })}
              />
              {d.short}
            </label>
          ))}
        </fieldset>
        {dayError && (
          <p id="reminder-days-error" className="field-error" role="alert">
            {dayError}
          </p>
        )}
        {otherError && (
          <p className="field-error" role="alert">
            {otherError}
          </p>
        )}
        <button type="submit" className="btn settings-save" disabled={save.isPending}>
          Save reminder
        </button>
      </form>
      <p className="settings-footnote">Not shown while a timer runs or is paused, nor more than an hour late.</p>
    </section>
  );
}
