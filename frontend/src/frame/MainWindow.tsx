// The main window's top-level view: the UI state and the timer form, and the frame:
// sidebar, top bar, banners, notice line, page heading, the view's page, and the dialogs.

import { useEffect, useState, type ComponentType } from "react";
import { ProjectColorsProvider } from "../components/ProjectColors";
import { useDesktopMode } from "../data/api-context";
import { useProjectsQuery } from "../data/queries";
import { EntryDialog } from "../dialogs/EntryDialog";
import { ProjectDialog } from "../dialogs/ProjectDialog";
import { EntriesPage } from "../views/EntriesPage";
import { OverviewPage } from "../views/OverviewPage";
import { ProjectPage } from "../views/ProjectPage";
import { ProjectsPage } from "../views/ProjectsPage";
import { ReportsPage } from "../views/ReportsPage";
import { SettingsPage } from "../views/SettingsPage";
import { AwayDialog } from "./AwayDialog";
import { PreviewBanner, RunningTimerBanner } from "./Banners";
import { ConfirmDialog } from "./ConfirmDialog";
import { NoticeLine } from "./NoticeLine";
import { PageHeading } from "./PageHeading";
import { Sidebar } from "./Sidebar";
import { TimerControlProvider } from "./timer-control";
import { TopBar } from "./TopBar";
import { PROJECT_SEARCH_ID, UiStateProvider, useUiState } from "./ui-state";
import type { View } from "./views";

const PAGES: Record<View, ComponentType> = {
  overview: OverviewPage,
  projects: ProjectsPage,
  project: ProjectPage,
  entries: EntriesPage,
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
      <div className={`main-window${collapsed ? " sidebar-collapsed" : ""}`}>
        <Sidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} />
        <div className="main-column">
          <TopBar />
          <main className="content">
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
