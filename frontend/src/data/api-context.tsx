// Hands the page's client data layer to the query and action hooks of this folder
// (tests hand in their own). Pages and the floating window never read it themselves.

import { createContext, useContext, useMemo, type ReactNode } from "react";
import type { Api } from "../api/client";

interface DataLayer {
  api: Api;
  /** This window reloads on `timer:changed`: a timer action then leaves the reload to the
   *  event the service sends after every successful change, so it is fetched once. */
  followsTimerEvents: boolean;
  /** Asks the desktop shell to move the frameless floating window. */
  startWindowDrag: () => void;
}

const ApiContext = createContext<DataLayer | null>(null);

const NO_DRAG = () => {};

interface Props {
  api: Api;
  followsTimerEvents?: boolean;
  startWindowDrag?: () => void;
  children: ReactNode;
}

export function ApiProvider({ api, followsTimerEvents = false, startWindowDrag = NO_DRAG, children }: Props) {
  const layer = useMemo(() => ({ api, followsTimerEvents, startWindowDrag }), [api, followsTimerEvents, startWindowDrag]);
  return <ApiContext.Provider value={layer}>{children}</ApiContext.Provider>;
}

function useDataLayer(): DataLayer {
  const layer = useContext(ApiContext);
  if (!layer) throw new Error("useApi must be used inside <ApiProvider>");
  return layer;
}

export function useApi(): Api {
  return useDataLayer().api;
}

export function useFollowsTimerEvents(): boolean {
  return useDataLayer().followsTimerEvents;
}

/** True inside the desktop app (or the development host); false in preview mode. */
export function useDesktopMode(): boolean {
  return useDataLayer().api.desktop;
}

export function useStartWindowDrag(): () => void {
  return useDataLayer().startWindowDrag;
}
