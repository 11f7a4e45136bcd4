import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// A relative base lets the same build run from the desktop shell's app:// origin
// and from the backend's /web/ prefix.
// File names carry no content hash: the desktop build embeds every file of dist/,
// and fixed names keep that file list stable between builds.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4000,
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name].js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    unstubGlobals: true,
    // A loaded or two-core machine renders the larger views slowly: the limits only end a test that hangs, so they
    // lie far beyond what any busy machine takes.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Worker threads start sooner than processes; no test needs a process of its own.
    pool: "threads",
  },
});
