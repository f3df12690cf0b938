// Components whose code is fetched on first use, kept out of the first script so a window
// starts with only what its first screen shows.
//
// Unlike React.lazy, a component whose code is already in renders at once, without passing
// through its Suspense fallback: a view fetched ahead (on a hover, or before the first render)
// appears in the same frame as the click, and a render after the load needs no extra pass.

import { createElement, use, type ComponentType, type ReactNode } from "react";

export interface LazyComponent<P extends object> {
  (props: P): ReactNode;
  /** Fetches the code; resolves once the component renders without suspending. */
  preload(): Promise<void>;
  /** Whether the code is in. */
  readonly loaded: boolean;
}

const registry = new Set<LazyComponent<object>>();

export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): LazyComponent<P> {
  let component: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const start = () =>
    (pending ??= load().then(
      (loaded) => (component = loaded),
      (error: unknown) => {
        // A failed fetch is tried again by the next render or preload.
        pending = null;
        throw error;
      },
    ));

  function Lazy(props: P): ReactNode {
    return createElement(component ?? use(start()), props);
  }
  const lazy = Object.assign(Lazy, {
    preload: () => start().then(() => undefined),
  });
  Object.defineProperty(lazy, "loaded", { get: () => component !== null });
  registry.add(lazy as unknown as LazyComponent<object>);
  return lazy as LazyComponent<P>;
}

/** Fetches every lazy component, including those declared by code the fetches bring in. */
export async function preloadAllLazyComponents(): Promise<void> {
  for (;;) {
    const waiting = [...registry].filter((c) => !c.loaded);
    if (waiting.length === 0) return;
    await Promise.all(waiting.map((c) => c.preload()));
  }
}
