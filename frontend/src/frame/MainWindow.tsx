// The main window's top-level view: holds the main-window state, loads the
// data every page shares, and lays out the frame: sidebar, top bar, banners, notice
// line, page heading, the view's page, and the dialogs.

import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import type { Entry, Project } from "../api/types";
import { useApi } from "../data/api-context";
import { reloadAllData, useProjects, useRecentEntries, useSettings, useTimer } from "../data/queries";
import { EntryDialog } from "../dialogs/EntryDialog";
import { ProjectDialog } from "../dialogs/ProjectDialog";
import { errorText } from "../lib/format";
import { activeProjectsOf } from "../lib/timer";
import { EntriesPage } from "../views/EntriesPage";
import { OverviewPage } from "../views/OverviewPage";
import { ProjectPage } from "../views/ProjectPage";
import { ProjectsPage } from "../views/ProjectsPage";
import { ReportsPage } from "../views/ReportsPage";
import { SettingsPage } from "../views/SettingsPage";
import { PreviewBanner, RunningTimerBanner } from "./Banners";
import type { Confirmation } from "./confirmations";
import { ConfirmDialog } from "./ConfirmDialog";
import {
  MainWindowContext,
  PROJECT_SEARCH_ID,
  type EntryDialogState,
  type MainWindowState,
  type ProjectDialogState,
} from "./MainWindowContext";
import { NoticeLine } from "./NoticeLine";
import { PageHeading } from "./PageHeading";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useTimerController } from "./useTimerController";
import type { View } from "./views";

const NO_PROJECTS: Project[] = [];
const NO_ENTRIES: Entry[] = [];

export function MainWindow() {
  const api = useApi();
  const queryClient = useQueryClient();

  const [view, setView] = useState<View>("overview");
  const [selectedProject, setSelectedProject] = useState("");
  const [projectDialog, setProjectDialog] = useState<ProjectDialogState>({ open: false, project: null });
  const [entryDialog, setEntryDialog] = useState<EntryDialogState>({ open: false, entry: null, preselectProjectId: "" });
  const [projectSearch, setProjectSearch] = useState("");
  const [notice, setNotice] = useState("");
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const [focusSearchRequest, setFocusSearchRequest] = useState(0);

  const projectsQuery = useProjects();
  const entriesQuery = useRecentEntries();
  const timerQuery = useTimer();
  const { settings } = useSettings();

  const projects = projectsQuery.data ?? NO_PROJECTS;
  const activeProjects = useMemo(() => activeProjectsOf(projects), [projects]);
  const entries = entriesQuery.data ?? NO_ENTRIES;
  const timer = timerQuery.data ?? null;

  const reloadAll = useCallback(() => reloadAllData(queryClient), [queryClient]);
  const showNotice = useCallback((text: string) => setNotice(text), []);
  const runAction = useCallback(
    async (action: () => Promise<unknown>, fallback = "") => {
      try {
        await action();
      } catch (error) {
        setNotice(errorText(error, fallback));
        return false;
      }
      await reloadAll();
      return true;
    },
    [reloadAll],
  );

  const timerControl = useTimerController({ api, activeProjects, timer, reloadAll, showNotice });

  // "Find a project": after the projects page has rendered, focus its search field.
  useEffect(() => {
    if (focusSearchRequest === 0) return;
    const id = requestAnimationFrame(() => document.getElementById(PROJECT_SEARCH_ID)?.focus());
    return () => cancelAnimationFrame(id);
  }, [focusSearchRequest]);

  const state: MainWindowState = {
    api,
    desktop: api.desktop,
    view,
    showView: setView,
    selectedProject,
    setSelectedProject,
    openProject: (projectId: string) => {
      setSelectedProject(projectId);
      setView("project");
    },
    projectDialog,
    openProjectDialog: (project = null) => setProjectDialog({ open: true, project }),
    closeProjectDialog: () => setProjectDialog({ open: false, project: null }),
    entryDialog,
    openEntryDialog: (entry = null, preselectProjectId = "") => setEntryDialog({ open: true, entry, preselectProjectId }),
    closeEntryDialog: () => setEntryDialog({ open: false, entry: null, preselectProjectId: "" }),
    projectSearch,
    setProjectSearch,
    findProject: () => {
      setView("projects");
      setFocusSearchRequest((n) => n + 1);
    },
    notice,
    showNotice,
    dismissNotice: () => setNotice(""),
    confirmation,
    askConfirmation: setConfirmation,
    clearConfirmation: () => setConfirmation(null),
    projects,
    activeProjects,
    entries,
    timer,
    timerLoaded: timerQuery.isFetched,
    settings,
    reloadAll,
    runAction,
    timerControl,
  };

  let page: ReactNode;
  switch (view) {
    case "overview":
      page = <OverviewPage />;
      break;
    case "projects":
      page = <ProjectsPage />;
      break;
    case "project":
      page = projects.some((p) => p.id === selectedProject) ? <ProjectPage /> : null;
      break;
    case "entries":
      page = <EntriesPage />;
      break;
    case "reports":
      page = <ReportsPage />;
      break;
    case "settings":
      page = <SettingsPage />;
      break;
  }

  return (
    <MainWindowContext.Provider value={state}>
      <div className={`main-window${collapsed ? " sidebar-collapsed" : ""}`}>
        <Sidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} />
        <div className="main-column">
          <TopBar />
          <main className="content">
            {!api.desktop && <PreviewBanner />}
            <RunningTimerBanner />
            <NoticeLine />
            <PageHeading />
            <div className="page" data-view={view}>
              {page}
            </div>
          </main>
        </div>
      </div>
      <ProjectDialog />
      <EntryDialog />
      <ConfirmDialog />
    </MainWindowContext.Provider>
  );
}
