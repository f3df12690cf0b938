// The main window's UI state: which view is shown, which dialogs are open, the
// pending confirmation and the notice line. Data lives in the query cache (src/data/);
// this holds only what the user has opened or chosen. The setters are stable, so a
// component that only opens things does not re-render when something else changes.

import { createContext, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import type { Entry, Project } from "../api/types";
import { NoticeContext } from "../data/notice";
import type { Confirmation } from "./confirmations";
import { focusBack, openerOf } from "./focus";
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
  /** Times a new entry opens with (RFC 3339), e.g. an untracked stretch of the timeline. */
  times?: { startedAt: string; endedAt: string };
}

export interface UiState {
  view: View;
  selectedProject: string;
  projectDialog: ProjectDialogState;
  entryDialog: EntryDialogState;
  confirmation: Confirmation | null;
  notice: string;
  /** The projects page's search text; kept while other views are shown. */
  projectSearch: string;
  /** Bumped by "Find a project"; the projects page then focuses its search field. */
  searchFocusRequest: number;
}

export interface UiActions {
  showView(view: View): void;
  /** Select a project and show its page. */
  openProject(projectId: string): void;
  /** Clears the selection when it is this project (it is being deleted) and shows the list. */
  leaveProject(projectId: string): void;
  openProjectDialog(project?: Project | null): void;
  closeProjectDialog(): void;
  openEntryDialog(entry?: Entry | null, preselectProjectId?: string, times?: { startedAt: string; endedAt: string }): void;
  closeEntryDialog(): void;
  askConfirmation(confirmation: Confirmation): void;
  clearConfirmation(): void;
  showNotice(text: string): void;
  /** Empties the notice line; with a text, only when it still shows that text. */
  dismissNotice(text?: string): void;
  setProjectSearch(text: string): void;
  /** Shows the projects page with the keyboard focus in its search field. */
  findProject(): void;
  /** After a dialog closes: the focus goes back to the control that opened it (or, when
   *  that is gone or `openerGoes` says it is about to go, to the timer's main button). */
  returnFocus(openerGoes?: boolean): void;
}

const INITIAL: UiState = {
  view: "overview",
  selectedProject: "",
  projectDialog: { open: false, project: null },
  entryDialog: { open: false, entry: null, preselectProjectId: "" },
  confirmation: null,
  notice: "",
  projectSearch: "",
  searchFocusRequest: 0,
};

const StateContext = createContext<UiState | null>(null);
const ActionsContext = createContext<UiActions | null>(null);

export function UiStateProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<UiState>(INITIAL);
  // The control that opened the dialog shown; read when the dialog closes, never rendered.
  const opener = useRef<HTMLElement | null>(null);
  const actions = useMemo<UiActions>(() => {
    const patch = (p: Partial<UiState> | ((s: UiState) => Partial<UiState>)) =>
      setState((s) => ({ ...s, ...(typeof p === "function" ? p(s) : p) }));
    const noteOpener = () => {
      opener.current = openerOf(document.activeElement);
    };
    return {
      showView: (view) => patch({ view }),
      openProject: (projectId) => patch({ selectedProject: projectId, view: "project" }),
      leaveProject: (projectId) => patch((s) => (s.selectedProject === projectId ? { selectedProject: "", view: "projects" } : {})),
      openProjectDialog: (project = null) => {
        noteOpener();
        patch({ projectDialog: { open: true, project } });
      },
      closeProjectDialog: () => patch({ projectDialog: INITIAL.projectDialog }),
      openEntryDialog: (entry = null, preselectProjectId = "", times) => {
        noteOpener();
        patch({ entryDialog: { open: true, entry, preselectProjectId, times } });
      },
      closeEntryDialog: () => patch({ entryDialog: INITIAL.entryDialog }),
      askConfirmation: (confirmation) => {
        noteOpener();
        patch({ confirmation });
      },
      clearConfirmation: () => patch({ confirmation: null }),
      showNotice: (notice) => patch({ notice }),
      dismissNotice: (text) => patch((s) => (text === undefined || s.notice === text ? { notice: "" } : {})),
      setProjectSearch: (projectSearch) => patch({ projectSearch }),
      findProject: () => patch((s) => ({ view: "projects", searchFocusRequest: s.searchFocusRequest + 1 })),
      returnFocus: (openerGoes = false) => {
        const target = opener.current;
        opener.current = null;
        focusBack(openerGoes ? null : target);
      },
    };
  }, []);
  return (
    <ActionsContext.Provider value={actions}>
      <NoticeContext.Provider value={actions.showNotice}>
        <StateContext.Provider value={state}>{children}</StateContext.Provider>
      </NoticeContext.Provider>
    </ActionsContext.Provider>
  );
}

export function useUiState(): UiState {
  const state = useContext(StateContext);
  if (!state) throw new Error("useUiState must be used inside the main window");
  return state;
}

export function useUiActions(): UiActions {
  const actions = useContext(ActionsContext);
  if (!actions) throw new Error("useUiActions must be used inside the main window");
  return actions;
}

/** Id of the overview timer panel's project list (the start action focuses it). */
export const TIMER_PROJECT_SELECT_ID = "timer-project-select";
/** Id of the projects page's search field. */
export const PROJECT_SEARCH_ID = "project-search";
/** Id of the entries page's search field. */
export const ENTRY_SEARCH_ID = "entry-search";
