// Renders the whole page the way start-up does, with a given data layer and bridge.

import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App, type WindowKind } from "../App";
import { createPreviewApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Bridge } from "../bridge";
import { createQueryClient } from "../data/queries";
import { preloadAllLazyComponents } from "../lib/lazy-component";

// Every chunk is in before the first test renders, as a view fetched ahead is in the app: what
// a view shows right after switching to it is then the view itself (the fetch on first use is
// covered by lazy-component's own tests).
await preloadAllLazyComponents();

export function renderApp({
  api = createPreviewApi(new PreviewStore()),
  bridge = null,
  window = "main",
}: { api?: Api; bridge?: Pick<Bridge, "on"> | null; window?: WindowKind } = {}) {
  const queryClient = createQueryClient();
  const user = userEvent.setup();
  const result = render(<App api={api} bridge={bridge} queryClient={queryClient} window={window} />);
  return { ...result, user, api, queryClient };
}
