// The main window's top-level view: the UI state and the timer form, and the frame:
// sidebar, top bar, banners, notice line, page heading, the view's page, and the dialogs.

import { Suspense, useEffect, useRef, useState } from "react";
import { ProjectColorsProvider } from "../components/ProjectColors";
import { useDesktopMode } from "../data/api-context";
import { useProjectsQuery, useTimerQuery } from "../data/queries";
import { lazyComponent } from "../lib/lazy-component";
import { AwayDialog } from "./AwayDialog";
import { PreviewBanner, RunningTimerBanner } from "./Banners";
import { focusLost, focusTimerOrMain, MAIN_CONTENT_ID } from "./focus";
import { NoticeLine } from "./NoticeLine";
import { PageHeading } from "./PageHeading";
import { takesText, windowShortcut } from "./shortcuts";
import { Sidebar } from "./Sidebar";
import { TimerControlProvider } from "./timer-control";
import { TopBar } from "./TopBar";
import { ENTRY_SEARCH_ID, PROJECT_SEARCH_ID, UiStateProvider, useUiActions, useUiState } from "./ui-state";
import { PAGES } from "./pages";

const EntryDialog = lazyComponent(() => import("../dialogs/EntryDialog").then((m) => m.EntryDialog));
const ProjectDialog = lazyComponent(() => import("../dialogs/ProjectDialog").then((m) => m.ProjectDialog));
const ConfirmDialog = lazyComponent(() => import("./ConfirmDialog").then((m) => m.ConfirmDialog));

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
  const { view, selectedProject, searchFocusRequest, entryDialog, projectDialog, confirmation } = useUiState();
  // A dialog's code is fetched when it first opens; it stays mounted afterwards, so closing it
  // behaves as before (focus goes back, the closing state is kept).
  const entryDialogUsed = useOnceTrue(entryDialog.open);
  const projectDialogUsed = useOnceTrue(projectDialog.open);
  const confirmDialogUsed = useOnceTrue(confirmation !== null);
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
              <Suspense fallback={null}>{Page && <Page />}</Suspense>
            </div>
          </main>
        </div>
      </div>
      <Suspense fallback={null}>
        {projectDialogUsed && <ProjectDialog />}
        {entryDialogUsed && <EntryDialog />}
        {confirmDialogUsed && <ConfirmDialog />}
      </Suspense>
      <AwayDialog />
    </>
  );
}

/** False until `value` is first true, then true for good. */
function useOnceTrue(value: boolean): boolean {
  const [seen, setSeen] = useState(value);
  if (value && !seen) setSeen(true);
  return seen || value;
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
