// Renders the whole page the way start-up does, with a given data layer and bridge.

import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { App, type WindowKind } from "../App";
import { createPreviewApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Bridge } from "../bridge";
import { createQueryClient } from "../data/queries";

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
