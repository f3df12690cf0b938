// Display helpers shared by every page. Dates are shown in the computer's
// local time zone, in US English. The texts are built by hand rather than through
// Intl date formatting so that every engine prints exactly the same characters
// (newer ICU versions put a narrow no-break space before AM/PM).

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const money = new Intl.NumberFormat("en-US", {
  style: "currency",
  currency: "USD",
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/** Cents as US dollars: 7500 → "$75.00", 175750 → "$1,757.50". Always dollars. */
export function formatMoney(cents: number): string {
  const value = Number.isFinite(cents) ? cents : 0;
  return money.format(value / 100);
}

/** Whole hours and minutes, seconds dropped: 3725 → "1h 2m", 59 → "0h 0m". */
export function formatDuration(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  return `${hours}h ${minutes}m`;
}

/** A clock of hours, minutes and seconds, each at least two digits: 360000 → "100:00:00". */
export function formatClock(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`;
}

function toDate(value: string | number | Date): Date | null {
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

function clock12(d: Date): string {
  const h = d.getHours();
  const hour = h % 12 === 0 ? 12 : h % 12;
  return `${hour}:${String(d.getMinutes()).padStart(2, "0")} ${h < 12 ? "AM" : "PM"}`;
}

/** "Jan 5, 3:07 PM" (empty for a text that is no instant). */
export function formatDateTime(value: string | number | Date): string {
  const d = toDate(value);
  return d ? `${MONTHS[d.getMonth()]} ${d.getDate()}, ${clock12(d)}` : "";
}

/** "Jan 5, 2025". */
export function formatDate(value: string | number | Date): string {
  const d = toDate(value);
  return d ? `${MONTHS[d.getMonth()]} ${d.getDate()}, ${d.getFullYear()}` : "";
}

/** "3:07 PM". */
export function formatTime(value: string | number | Date): string {
  const d = toDate(value);
  return d ? clock12(d) : "";
}

/** The top bar's date: short weekday, short month and day ("Fri, Jan 31"). */
export function formatTopBarDate(value: string | number | Date): string {
  const d = toDate(value);
  return d ? `${WEEKDAYS[d.getDay()]}, ${MONTHS[d.getMonth()]} ${d.getDate()}` : "";
}

/** A project's hours with one decimal: 18.5 → "18.5". */
export function formatHours(hours: number): string {
  return (Number.isFinite(hours) ? hours : 0).toFixed(1);
}

/** The text to show for a failed action: its message, or the action's fallback. */
export function errorText(error: unknown, fallback = ""): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  if (error && typeof error === "object" && "message" in error) {
    const m = (error as { message: unknown }).message;
    if (typeof m === "string" && m) return m;
  }
  return fallback;
}

/** A backup's time: "Jan 5, 2025, 3:07 PM" (empty for a text that is no instant). */
export function formatBackupDate(value: string | number | Date): string {
  const d = toDate(value);
  return d ? `${formatDate(d)}, ${clock12(d)}` : "";
}

/** A file size in decimal units: below 1,000,000 bytes whole KB (at least 1), else MB with one decimal. */
export function formatFileSize(bytes: number): string {
  const b = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (b < 1_000_000) return `${Math.max(1, Math.round(b / 1000))} KB`;
  return `${(b / 1_000_000).toFixed(1)} MB`;
}
