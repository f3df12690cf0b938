// Each project's one colour. A project's preferred colour follows from its identifier;
// among the projects in use, one whose preferred colour is already taken gets the free
// colour farthest in hue from those taken, so that projects side by side differ. The
// projects are placed oldest first, so a new project never changes an older one's colour.

/** Fifteen hues at least 15° apart, each light enough to read on the dark background. */
export const PROJECT_COLORS = [
  "#ec2a9a",
  "#8b7bff",
  "#37c6b0",
  "#f5a524",
  "#4fa3ff",
  "#ff7a59",
  "#a3d955",
  "#c77dff",
  "#ff5c7a",
  "#e8d44d",
  "#4cd97b",
  "#38c8e8",
  "#6f8cff",
  "#e070e8",
  "#78d957",
] as const;

export type ProjectColor = (typeof PROJECT_COLORS)[number];

/** FNV-1a over the identifier's UTF-16 code units: cheap, and spreads similar ids apart. */
function hash(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

/** The hue of a "#rrggbb" colour in degrees. */
export function hueOf(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  if (d === 0) return 0;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

const HUES = PROJECT_COLORS.map(hueOf);

function hueDistance(a: number, b: number): number {
  const d = Math.abs(a - b) % 360;
  return Math.min(d, 360 - d);
}

/** The preferred colour of the project with this identifier, used when the projects in use are not known. */
export function projectColor(projectId: string): ProjectColor {
  return PROJECT_COLORS[hash(projectId) % PROJECT_COLORS.length];
}

/** The free slot farthest in hue from every taken one; ties go to the first after `from`. */
function farthestFree(taken: readonly boolean[], from: number): number {
  let best = -1;
  let bestDistance = -1;
  for (let step = 0; step < taken.length; step++) {
    const slot = (from + step) % taken.length;
    if (taken[slot]) continue;
    let nearest = Infinity;
    taken.forEach((t, other) => {
      if (t) nearest = Math.min(nearest, hueDistance(HUES[slot], HUES[other]));
    });
    if (nearest > bestDistance) {
      best = slot;
      bestDistance = nearest;
    }
  }
  return best;
}

export interface ColoredProject {
  id: string;
  createdAt: string;
}

/**
 * The colour of every project in use. Projects are placed oldest first (ties by id), so
 * the result does not depend on the list's order, and adding a project keeps the others'
 * colours. Each takes its preferred colour when free, else the free colour farthest in hue
 * from the taken ones; once every colour is taken a new round begins.
 */
export function assignProjectColors(projects: readonly ColoredProject[]): Map<string, ProjectColor> {
  // Stored times differ in how many fraction digits they carry, so compare instants, not texts.
  const when = (p: ColoredProject) => Date.parse(p.createdAt) || 0;
  const ordered = [...projects].sort((a, b) => when(a) - when(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const colors = new Map<string, ProjectColor>();
  let taken: boolean[] = PROJECT_COLORS.map(() => false);
  let free: number = PROJECT_COLORS.length;
  for (const { id } of ordered) {
    if (colors.has(id)) continue;
    if (free === 0) {
      taken = taken.map(() => false);
      free = PROJECT_COLORS.length;
    }
    const preferred = hash(id) % PROJECT_COLORS.length;
    const slot = taken[preferred] ? farthestFree(taken, preferred) : preferred;
    taken[slot] = true;
    free--;
    colors.set(id, PROJECT_COLORS[slot]);
  }
  return colors;
}
