// Whether sync between computers is on, for the confirmations of the actions whose result the
// other computers take over too (a restore, an import). Read from the one sync status query the
// sync card uses.

import { useSyncStatusQuery } from "./queries";

/** The sentence a confirmation adds when sync is on and the action replaces the data. */
export const SYNC_REPLACES_TEXT = "Sync is on: this will also replace the data on your other computers.";
/** The same for an import that adds entries. */
export const SYNC_ADDS_TEXT = "Sync is on: the imported entries will also be added on your other computers.";

/** The text with the sync sentence after it when sync is on. */
export function withSyncNote(text: string, syncOn: boolean, note: string = SYNC_REPLACES_TEXT): string {
  return syncOn ? `${text} ${note}` : text;
}

export function useSyncOn(): boolean {
  return useSyncStatusQuery().data?.enabled ?? false;
}
