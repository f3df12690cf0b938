// The seven views of the main window with their headings.

export type View = "overview" | "projects" | "project" | "entries" | "week" | "reports" | "settings";

export type HeadingButton = "newProject" | "addTimeEntry" | null;

export interface ViewInfo {
  title: string;
  line: string;
  button: HeadingButton;
}

export const VIEWS: Record<View, ViewInfo> = {
  overview: { title: "Overview", line: "Hours and earnings.", button: "newProject" },
  projects: { title: "Projects", line: "Create and manage projects.", button: "newProject" },
  project: { title: "Project", line: "Time and earnings for this project.", button: null },
  entries: { title: "Time entries", line: "Review and edit tracked time.", button: "addTimeEntry" },
  week: { title: "Week", line: "Hours by project and day.", button: "addTimeEntry" },
  reports: { title: "Reports", line: "Review and export time by date or project.", button: null },
  settings: { title: "Settings", line: "Set your rate and manage backups.", button: null },
};
