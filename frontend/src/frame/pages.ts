// The main window's pages by view. The first screen's page is in the window's own chunk;
// every other page is fetched when first shown, or ahead when the pointer or the focus reaches
// its sidebar item.

import type { ComponentType } from "react";
import { lazyComponent } from "../lib/lazy-component";
import { OverviewPage } from "../views/OverviewPage";
import type { View } from "./views";

export const PAGES: Record<View, ComponentType & { preload?: () => Promise<void> }> = {
  overview: OverviewPage,
  projects: lazyComponent(() => import("../views/ProjectsPage").then((m) => m.ProjectsPage)),
  project: lazyComponent(() => import("../views/ProjectPage").then((m) => m.ProjectPage)),
  entries: lazyComponent(() => import("../views/EntriesPage").then((m) => m.EntriesPage)),
  week: lazyComponent(() => import("../views/WeekPage").then((m) => m.WeekPage)),
  reports: lazyComponent(() => import("../views/ReportsPage").then((m) => m.ReportsPage)),
  settings: lazyComponent(() => import("../views/SettingsPage").then((m) => m.SettingsPage)),
};

/** Fetches a view's code ahead of showing it. */
export function preloadView(view: View): void {
  void PAGES[view].preload?.().catch(() => undefined);
}
