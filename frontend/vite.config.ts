import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The pages are served at the origin root by both hosts (the GTK app's asset
// scheme and the development host), so absolute "/" asset paths are fine.
export default defineConfig({
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    target: "es2022",
    // Fonts and icons stay separate files; small images may be inlined.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    // The chunks come from memory in a few milliseconds; WebKit does not take a module
    // preloaded by a link for the import that follows and fetches it twice.
    modulePreload: false,
    rolldownOptions: {
      output: {
        // What two or more chunks share goes into one chunk rather than dozens of small ones:
        // each file is one request to the host at start.
        codeSplitting: {
          groups: [{ name: "shared", minShareCount: 2, test: (id: string) => !id.includes("pdfjs-dist") }],
        },
      },
    },
  },
});
