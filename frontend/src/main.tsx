// Start-up: create the query cache, read the window mode, pick the
// transport, and show the floating timer page or the main window frame in #root.

import "@fontsource-variable/raleway";
import "./styles/tokens.css";
import "./styles/base.css";
import "./components/components.css";
import "./frame/frame.css";
import "./views/overview.css";
import "./floating/floating.css";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createApi } from "./api/client";
import { App, preloadWindow, windowKind } from "./App";
import { getBridge } from "./bridge";
import { createQueryClient } from "./data/queries";
import { releaseUnusedQueriesWhenHidden } from "./data/release-when-hidden";

const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");

const kind = windowKind(window.location.search);
if (kind === "timer") document.documentElement.classList.add("timer-window");

const bridge = getBridge();
const api = createApi(bridge);
const queryClient = createQueryClient();
releaseUnusedQueriesWhenHidden(queryClient);

// The window's own code first, so the first render shows the page rather than an empty frame.
// (Not a top-level await: the window's chunk imports from this one, and a module that awaits a
// chunk importing it back never finishes evaluating.)
void preloadWindow(kind).then(() =>
  createRoot(root).render(
    <StrictMode>
      <App api={api} bridge={bridge} queryClient={queryClient} window={kind} />
    </StrictMode>,
  ),
);
