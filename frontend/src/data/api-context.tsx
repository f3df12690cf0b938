// Hands the page's client data layer to every component (tests hand in their own).

import { createContext, useContext, type ReactNode } from "react";
import { getApi, type Api } from "../api/client";

const ApiContext = createContext<Api | null>(null);

export function ApiProvider({ api, children }: { api: Api; children: ReactNode }) {
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}

export function useApi(): Api {
  return useContext(ApiContext) ?? getApi();
}
