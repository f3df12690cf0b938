// Whether sync between computers is on, for the confirmations of the actions whose result the
// other computers take over too (a restore, an import). Read from the sync status once the
// client layer offers it (`syncStatus`); a client without it has sync off.

import { useQuery } from "@tanstack/react-query";
import type { Api } from "../api/client";
import { useApi } from "./api-context";

/** The part of the sync status the confirmations read. */
export interface SyncStatusSource {
  syncStatus?: () => Promise<{ enabled: boolean } | null>;
}

/** The sentence a confirmation adds when sync is on and the action replaces the data. */
export const SYNC_REPLACES_TEXT = "Sync is on: this will also replace the data on your other computers.";
/** The same for an import that adds entries. */
export const SYNC_ADDS_TEXT = "Sync is on: the imported entries will also be added on your other computers.";

/** The text with the sync sentence after it when sync is on. */
export function withSyncNote(text: string, syncOn: boolean, note: string = SYNC_REPLACES_TEXT): string {
  return syncOn ? `${text} ${note}` : text;
}

export function useSyncOn(): boolean {
  const api = useApi() as Api & SyncStatusSource;
  const read = api.syncStatus;
  // Under the settings group, so that "reload all data" reads it again.
  const query = useQuery({
    queryKey: ["settings", "sync-status"],
    queryFn: async () => (read ? await read() : null),
    enabled: read !== undefined,
  });
  return query.data?.enabled ?? false;
}
