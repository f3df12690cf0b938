// The filter line's pieces: a search field with its magnifier, and a labelled date
// field bounded by the other end of the range.

import { Search } from "lucide-react";

interface SearchProps {
  id?: string;
  /** The accessible name; the placeholder alone names nothing once text is typed. */
  label: string;
  placeholder: string;
  value: string;
  onChange(text: string): void;
}

export function SearchField({ id, label, placeholder, value, onChange }: SearchProps) {
  return (
    <label className="search-field">
      <Search size={16} aria-hidden="true" />
      <input
        id={id}
        className="input"
        type="search"
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

interface DateProps {
  label: string;
  value: string;
  /** Earliest and latest allowed dates ("" = unbounded). */
  min?: string;
  max?: string;
  /** Whether a newly picked date may be taken (the range must stay in order). */
  allowed(date: string): boolean;
  onChange(date: string): void;
}

export function DateFilterField({ label, value, min, max, allowed, onChange }: DateProps) {
  return (
    <label className="filter-field">
      <span className="filter-label">{label}</span>
      <input
        className="input"
        type="date"
        min={min || undefined}
        max={max || undefined}
        value={value}
        onChange={(e) => {
          if (allowed(e.target.value)) onChange(e.target.value);
        }}
      />
    </label>
  );
}
