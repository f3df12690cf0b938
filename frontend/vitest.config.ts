import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

// The page tests run in a zone with a UTC offset (and summer time) so that local-time
// conversions are exercised; `npm test` sets it, this covers a bare `npx vitest`.
process.env.TZ ??= "Europe/Berlin";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["src/**/*.test.{ts,tsx}"],
      setupFiles: ["./src/test/setup.ts"],
      restoreMocks: true,
      // Whole-window tests render the full frame; give them room on a busy 2-core machine.
      testTimeout: 30_000,
    },
  }),
);
