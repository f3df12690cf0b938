// The main window's top-level view: the UI state and the timer form, and the frame:
// sidebar, top bar, banners, notice line, page heading, the view's page, and the dialogs.

import { useEffect, useRef, useState, type ComponentType } from "react";
import { ProjectColorsProvider } from "../components/ProjectColors";
import { useDesktopMode } from "../data/api-context";
import { useProjectsQuery, useTimerQuery } from "../data/queries";
import { EntryDialog } from "../dialogs/EntryDialog";
import { ProjectDialog } from "../dialogs/ProjectDialog";
import { EntriesPage } from "../views/EntriesPage";
import { OverviewPage } from "../views/OverviewPage";
import { ProjectPage } from "../views/ProjectPage";
import { ProjectsPage } from "../views/ProjectsPage";
import { ReportsPage } from "../views/ReportsPage";
import { SettingsPage } from "../views/SettingsPage";
import { WeekPage } from "../views/WeekPage";
import { AwayDialog } from "./AwayDialog";
import { PreviewBanner, RunningTimerBanner } from "./Banners";
import { ConfirmDialog } from "./ConfirmDialog";
import { focusLost, focusTimerOrMain, MAIN_CONTENT_ID } from "./focus";
import { NoticeLine } from "./NoticeLine";
import { PageHeading } from "./PageHeading";
import { takesText, windowShortcut } from "./shortcuts";
import { Sidebar } from "./Sidebar";
import { TimerControlProvider } from "./timer-control";
import { TopBar } from "./TopBar";
import { ENTRY_SEARCH_ID, PROJECT_SEARCH_ID, UiStateProvider, useUiActions, useUiState } from "./ui-state";
import type { View } from "./views";

const PAGES: Record<View, ComponentType> = {
  overview: OverviewPage,
  projects: ProjectsPage,
  project: ProjectPage,
  entries: EntriesPage,
  week: WeekPage,
  reports: ReportsPage,
  settings: SettingsPage,
};

export function MainWindow() {
  return (
    <UiStateProvider>
      <TimerControlProvider>
        <ProjectColorsProvider>
          <Frame />
        </ProjectColorsProvider>
      </TimerControlProvider>
    </UiStateProvider>
  );
}

function Frame() {
  const desktop = useDesktopMode();
  const { view, selectedProject, searchFocusRequest } = useUiState();
  const projectsQuery = useProjectsQuery(true);
  const { projects } = projectsQuery;
  const [collapsed, setCollapsed] = useState(false);
  useWindowShortcuts();
  useFocusAfterTimerChange();

  // "Find a project": after the projects page has rendered, focus its search field.
  useEffect(() => {
    if (searchFocusRequest === 0) return;
    const id = requestAnimationFrame(() => document.getElementById(PROJECT_SEARCH_ID)?.focus());
    return () => cancelAnimationFrame(id);
  }, [searchFocusRequest]);

  // The project view shows its page only while the selected project is in the list (the
  // page itself tells loading and a failed load).
  const gone = projectsQuery.data !== undefined && !projects.some((p) => p.id === selectedProject);
  const Page = view === "project" && gone ? null : PAGES[view];

  return (
    <>
      <a
        className="skip-link"
        href={`#${MAIN_CONTENT_ID}`}
        onClick={(e) => {
          e.preventDefault();
          document.getElementById(MAIN_CONTENT_ID)?.focus();
        }}
      >
        Skip to main content
      </a>
      <div className={`main-window${collapsed ? " sidebar-collapsed" : ""}`}>
        <Sidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} />
        <div className="main-column">
          <TopBar />
          <main className="content" id={MAIN_CONTENT_ID} tabIndex={-1}>
            {!desktop && <PreviewBanner />}
            <RunningTimerBanner />
            <NoticeLine />
            <PageHeading />
            <div className="page" data-view={view}>
              {Page && <Page />}
            </div>
          </main>
        </div>
      </div>
      <ProjectDialog />
      <EntryDialog />
      <ConfirmDialog />
      <AwayDialog />
    </>
  );
}

/** "N" for a new entry, "/" or Ctrl+F for the search of the page shown (the projects
 *  page's where the page has none); nothing while a dialog or menu is open. */
function useWindowShortcuts() {
  const ui = useUiActions();
  const { view } = useUiState();
  const viewRef = useRef(view);
  viewRef.current = view;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || document.querySelector('[role="dialog"], [role="menu"]')) return;
      const shortcut = windowShortcut(e, takesText(e.target));
      if (shortcut === "newEntry") {
        e.preventDefault();
        ui.openEntryDialog(null, "");
      } else if (shortcut === "search") {
        e.preventDefault();
        const own = viewRef.current === "entries" ? ENTRY_SEARCH_ID : viewRef.current === "projects" ? PROJECT_SEARCH_ID : "";
        const field = own ? document.getElementById(own) : null;
        if (field) field.focus();
        else ui.findProject();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [ui]);
}

/** Starting or stopping the timer swaps the button that was pressed for another; when the
 *  focus fell to the page with it, it goes to the timer's main button. */
function useFocusAfterTimerChange() {
  const timer = useTimerQuery().data;
  const running = timer === undefined ? undefined : timer !== null;
  // The first answer is no change: a timer left running must not pull the focus at start.
  const before = useRef<boolean | undefined>(undefined);
  useEffect(() => {
    if (running === undefined || before.current === running) return;
    const first = before.current === undefined;
    before.current = running;
    if (!first && focusLost()) focusTimerOrMain();
  }, [running]);
}
