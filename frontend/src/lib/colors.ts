// Each project's one colour, derived from its identifier, so that a project keeps
// its colour in every list, after a reload and whatever the sort order.

export const PROJECT_COLORS = [
  "#ec2a9a",
  "#8b7bff",
  "#37c6b0",
  "#f5a524",
  "#4fa3ff",
  "#ff7a59",
  "#a3d955",
  "#c77dff",
] as const;

/** FNV-1a over the identifier's UTF-16 code units: cheap, and spreads similar ids apart. */
function hash(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

/** The colour of the project with this identifier. */
export function projectColor(projectId: string): string {
  return PROJECT_COLORS[hash(projectId) % PROJECT_COLORS.length];
}
