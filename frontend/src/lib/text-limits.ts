// Lengths as the service counts them: project names and descriptions and entry descriptions
// are limited in bytes of UTF-8, not in characters, so a Cyrillic or accented letter takes
// two bytes of the limit and an emoji four. The fields count and stop the same way.

const encoder = new TextEncoder();

/** The text's length in bytes of UTF-8. */
export function utf8Bytes(text: string): number {
  return encoder.encode(text).length;
}

/** The longest start of `text` (whole code points) that fits in `budget` bytes. */
function fitStart(text: string, budget: number): string {
  let used = 0;
  let end = 0;
  for (const ch of text) {
    const size = utf8Bytes(ch);
    if (used + size > budget) break;
    used += size;
    end += ch.length;
  }
  return text.slice(0, end);
}

/**
 * The field's next value when a change would take it over `max` bytes: the typed or pasted
 * part is cut where the limit is reached, what stood before and after it stays. A change that
 * fits, or one that only removes text, is kept as it is.
 */
export function limitUtf8(previous: string, next: string, max: number): string {
  const size = utf8Bytes(next);
  if (size <= max || size <= utf8Bytes(previous)) return next;
  let prefix = 0;
  const most = Math.min(previous.length, next.length);
  while (prefix < most && previous[prefix] === next[prefix]) prefix++;
  let suffix = 0;
  while (suffix < most - prefix && previous[previous.length - 1 - suffix] === next[next.length - 1 - suffix]) suffix++;
  // Never split a surrogate pair between the kept parts and the inserted one.
  if (prefix > 0 && isHighSurrogate(next.charCodeAt(prefix - 1))) prefix--;
  if (suffix > 0 && isLowSurrogate(next.charCodeAt(next.length - suffix))) suffix--;
  const before = next.slice(0, prefix);
  const after = next.slice(next.length - suffix);
  const inserted = next.slice(prefix, next.length - suffix);
  const budget = Math.max(0, max - utf8Bytes(before) - utf8Bytes(after));
  return before + fitStart(inserted, budget) + after;
}

const isHighSurrogate = (c: number) => c >= 0xd800 && c <= 0xdbff;
const isLowSurrogate = (c: number) => c >= 0xdc00 && c <= 0xdfff;

/** The counter beside a limited field: "61 / 120 bytes". */
export function byteCounterText(text: string, max: number): string {
  return `${utf8Bytes(text).toLocaleString("en-US")} / ${max.toLocaleString("en-US")} bytes`;
}

/**
 * A description cut for a control's accessible name: runs of white space (line breaks too)
 * read as one space, at most `max` characters (whole code points), with an ellipsis when
 * anything was left out.
 */
export function shortLabel(text: string, max = 40): string {
  const flat = text.trim().replace(/\s+/g, " ");
  const points = Array.from(flat);
  if (points.length <= max) return flat;
  return points.slice(0, max - 1).join("").trimEnd() + "…";
}
