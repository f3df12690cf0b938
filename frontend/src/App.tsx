// The page's root: providers, the timer:changed subscription, and the window switch
// (main window frame, or the floating timer page on "?window=timer").

import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import type { Api } from "./api/client";
import type { Bridge } from "./bridge";
import { TooltipProvider } from "./components/Tooltip";
import { ApiProvider } from "./data/api-context";
import { useTimerChangedSubscription } from "./data/queries";
import { FloatingTimer } from "./floating/FloatingTimer";
import { MainWindow } from "./frame/MainWindow";

export type WindowKind = "main" | "timer";

/** Which window this page is in, from the address's `window` query parameter. */
export function windowKind(search: string = globalThis.location?.search ?? ""): WindowKind {
  return new URLSearchParams(search).get("window") === "timer" ? "timer" : "main";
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
          {window === "timer" ? <FloatingTimer /> : <MainWindow />}
        </TooltipProvider>
      </ApiProvider>
    </QueryClientProvider>
  );
}
