// The pages' calls are typed by the method table (contract.gen.ts): `tsc` (npm run typecheck)
// refuses each line marked @ts-expect-error below unless it is wrong, so a call with its
// arguments swapped, missing or of another type, or a result taken for another record, stops
// the build. At run time the same calls hand their arguments to the transport in order.

import { describe, expect, it, vi } from "vitest";
import { serviceCaller } from "./client";
import type { Entry, Timer } from "./types";

function caller() {
  const call = vi.fn().mockResolvedValue(null);
  return { call, service: serviceCaller({ call }) };
}

describe("a typed service call", () => {
  it("sends the method and its arguments in the order the table gives", async () => {
    const { call, service } = caller();
    await service("SetProjectArchived", "p-1", true);
    await service("LogTimerSelection", "p-1", 3, false);
    expect(call.mock.calls).toEqual([
      ["SetProjectArchived", ["p-1", true]],
      ["LogTimerSelection", ["p-1", 3, false]],
    ]);
  });

  it("does not compile with swapped, missing or extra arguments, or a wrong result type", async () => {
    const { call, service } = caller();
    // @ts-expect-error the archived flag and the project id swapped
    await service("SetProjectArchived", true, "p-1");
    // @ts-expect-error the number of active projects before the project id
    await service("LogTimerSelection", 3, "p-1", false);
    // @ts-expect-error StartTimer takes a project id and a description
    await service("StartTimer", "p-1");
    // @ts-expect-error GetActiveTimer takes no argument
    await service("GetActiveTimer", "p-1");
    // @ts-expect-error no such method
    await service("StartTimers", "p-1", "");
    // @ts-expect-error StopTimer answers the last entry, not a timer
    const stopped: Timer = await service("StopTimer", "");
    // @ts-expect-error GetActiveTimer may answer null
    const active: Timer = await service("GetActiveTimer");
    const entry: Entry = await service("StopTimer", "");
    // The calls above still went out as written: only the compiler refuses them.
    expect(call).toHaveBeenCalledTimes(8);
    expect([stopped, active, entry]).toEqual([null, null, null]);
  });
});
