// The main window's state and actions, handed to every page and dialog
// through one context. Pages read what they need with `useMainWindow()`.

import { createContext, useContext } from "react";
import type { Api } from "../api/client";
import type { Entry, Project, Settings, Timer } from "../api/types";
import type { Confirmation } from "./confirmations";
import type { View } from "./views";

export interface ProjectDialogState {
  open: boolean;
  /** The project being edited; null = a new project. */
  project: Project | null;
}

export interface EntryDialogState {
  open: boolean;
  /** The entry being edited; null = a new entry. */
  entry: Entry | null;
  /** Project to preselect for a new entry ("" = none; the dialog then picks the first active one). */
  preselectProjectId: string;
}

export interface TimerController {
  /** Id of the project last chosen for the timer. */
  timerProject: string;
  /** The effective timer project: `timerProject` when active, else the only active project, else "". */
  effectiveProject: string;
  workNote: string;
  setWorkNote(text: string): void;
  startPending: boolean;
  /** A pause or resume request is in flight. */
  pausePending: boolean;
  stopPending: boolean;
  /** Start on the given project, else on the effective timer project. */
  start(projectId?: string): Promise<void>;
  stop(): Promise<void>;
  pauseOrResume(): Promise<void>;
  /** The overview list's choice: sets `timerProject` and logs it. */
  chooseProject(projectId: string): void;
  /** "Floating timer" in the running-timer banner. */
  openFloatingTimer(): Promise<void>;
  /** "Pop-out timer" in the top bar. */
  popOutTimer(): Promise<void>;
}

export interface MainWindowState {
  api: Api;
  /** True inside the desktop app (or the development host); false in preview mode. */
  desktop: boolean;

  view: View;
  showView(view: View): void;
  selectedProject: string;
  setSelectedProject(projectId: string): void;
  /** Select a project and show its page. */
  openProject(projectId: string): void;

  projectDialog: ProjectDialogState;
  openProjectDialog(project?: Project | null): void;
  closeProjectDialog(): void;

  entryDialog: EntryDialogState;
  openEntryDialog(entry?: Entry | null, preselectProjectId?: string): void;
  closeEntryDialog(): void;

  projectSearch: string;
  setProjectSearch(text: string): void;
  /** Shows the projects page and puts the keyboard focus in its search field (#project-search). */
  findProject(): void;

  notice: string;
  showNotice(text: string): void;
  dismissNotice(): void;

  confirmation: Confirmation | null;
  askConfirmation(confirmation: Confirmation): void;
  clearConfirmation(): void;

  /** Loaded data (with their defaults while loading). */
  projects: Project[];
  activeProjects: Project[];
  /** The 500 most recent entries of all projects. */
  entries: Entry[];
  timer: Timer | null;
  timerLoaded: boolean;
  settings: Settings;

  /** Reload all data: mark the six key groups stale. */
  reloadAll(): Promise<void>;
  /** Runs an action; on success reloads all data, on failure shows its message (or the
   *  fallback) as the notice. Resolves true on success. */
  runAction(action: () => Promise<unknown>, fallback?: string): Promise<boolean>;

  timerControl: TimerController;
}

export const MainWindowContext = createContext<MainWindowState | null>(null);

export function useMainWindow(): MainWindowState {
  const state = useContext(MainWindowContext);
  if (!state) throw new Error("useMainWindow must be used inside the main window");
  return state;
}

/** Id of the overview timer panel's project list (the start action focuses it). */
export const TIMER_PROJECT_SELECT_ID = "timer-project-select";
/** Id of the projects page's search field. */
export const PROJECT_SEARCH_ID = "project-search";
