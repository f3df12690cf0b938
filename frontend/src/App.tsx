// The page's root: providers, the timer:changed subscription, and the window switch
// (main window frame, or the floating timer page on "?window=timer"). Each window's code is a
// chunk of its own, so the floating page never loads the main window's; start-up fetches the
// one it needs before the first render (`preloadWindow`).

import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Suspense } from "react";
import type { Api } from "./api/client";
import type { Bridge } from "./bridge";
import { TooltipProvider } from "./components/Tooltip";
import { ApiProvider } from "./data/api-context";
import { useTimerChangedSubscription } from "./data/queries";
import { lazyComponent } from "./lib/lazy-component";

const MainWindow = lazyComponent(() => import("./frame/MainWindow").then((m) => m.MainWindow));
const FloatingTimer = lazyComponent(() => import("./floating/FloatingTimer").then((m) => m.FloatingTimer));

export type WindowKind = "main" | "timer";

/** Which window this page is in, from the address's `window` query parameter. */
export function windowKind(search: string = globalThis.location?.search ?? ""): WindowKind {
  return new URLSearchParams(search).get("window") === "timer" ? "timer" : "main";
}

/** Fetches the code of the given window's page. */
export function preloadWindow(kind: WindowKind): Promise<void> {
  return kind === "timer" ? FloatingTimer.preload() : MainWindow.preload();
}

interface Props {
  api: Api;
  /** The bridge in desktop mode (events come through it); null in preview mode. */
  bridge: (Pick<Bridge, "on"> & Partial<Pick<Bridge, "startWindowDrag">>) | null;
  queryClient: QueryClient;
  window: WindowKind;
}

function TimerEvents({ bridge, queryClient }: Pick<Props, "bridge" | "queryClient">) {
  useTimerChangedSubscription(bridge, queryClient);
  return null;
}

export function App({ api, bridge, queryClient, window }: Props) {
  return (
    <QueryClientProvider client={queryClient}>
      <ApiProvider api={api} followsTimerEvents={bridge !== null} startWindowDrag={bridge?.startWindowDrag}>
        <TooltipProvider>
          <TimerEvents bridge={bridge} queryClient={queryClient} />
          <Suspense fallback={null}>{window === "timer" ? <FloatingTimer /> : <MainWindow />}</Suspense>
        </TooltipProvider>
      </ApiProvider>
    </QueryClientProvider>
  );
}
