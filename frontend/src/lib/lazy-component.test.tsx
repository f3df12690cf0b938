import { act, render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { lazyComponent } from "./lazy-component";

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

/** A load that resolves or fails only when the test says so. */
function controlledLoad() {
  const calls: { resolve: (c: typeof Greeting) => void; reject: (e: Error) => void }[] = [];
  const load = vi.fn(
    () =>
      new Promise<typeof Greeting>((resolve, reject) => {
        calls.push({ resolve, reject });
      }),
  );
  return { load, calls };
}

const tree = (Lazy: (p: { name: string }) => React.ReactNode) => (
  <Suspense fallback={<p>loading</p>}>
    <Lazy name="Ada" />
  </Suspense>
);

describe("lazyComponent", () => {
  it("shows the fallback until the code is in, then the component with its props", async () => {
    const { load, calls } = controlledLoad();
    const Lazy = lazyComponent(load);
    // A render that suspends is retried only from an awaited act.
    await act(async () => {
      render(tree(Lazy));
    });
    expect(screen.getByText("loading")).toBeInTheDocument();
    expect(Lazy.loaded).toBe(false);

    await act(async () => calls[0].resolve(Greeting));

    expect(await screen.findByText("Hello Ada")).toBeInTheDocument();
    expect(screen.queryByText("loading")).not.toBeInTheDocument();
    expect(Lazy.loaded).toBe(true);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("renders a preloaded component at once, without its fallback", async () => {
    const { load, calls } = controlledLoad();
    const Lazy = lazyComponent(load);
    const preloaded = Lazy.preload();
    calls[0].resolve(Greeting);
    await preloaded;

    render(tree(Lazy));

    expect(screen.getByText("Hello Ada")).toBeInTheDocument();
    expect(screen.queryByText("loading")).not.toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("fetches once for several preloads and renders", async () => {
    const { load, calls } = controlledLoad();
    const Lazy = lazyComponent(load);
    const first = Lazy.preload();
    const second = Lazy.preload();
    await act(async () => {
      render(tree(Lazy));
    });
    calls[0].resolve(Greeting);
    await act(async () => Promise.all([first, second]));

    expect(load).toHaveBeenCalledTimes(1);
    expect(await screen.findByText("Hello Ada")).toBeInTheDocument();
  });

  it("tries the fetch again after a failure", async () => {
    const { load, calls } = controlledLoad();
    const Lazy = lazyComponent(load);
    const failed = Lazy.preload();
    calls[0].reject(new Error("offline"));
    await expect(failed).rejects.toThrow("offline");
    expect(Lazy.loaded).toBe(false);

    const retried = Lazy.preload();
    expect(load).toHaveBeenCalledTimes(2);
    calls[1].resolve(Greeting);
    await retried;
    expect(Lazy.loaded).toBe(true);
  });
});
