import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, expect, vi } from "vitest";
import { EVENT_WAIT } from "./eventWait";
import { takeLabelOffenders, watchLabels } from "./labelGuard";
import { takeCommandFaults } from "./programCommands";
import { endFileWork, takeLeakedPolls, watchedPollLoop } from "./testWork";

// every poll is watched, so one that outlives its view is found
vi.mock("../ui/pollLoop", async (importOriginal) => {
  const real = await importOriginal<typeof import("../ui/pollLoop")>();
  return { ...real, pollLoop: watchedPollLoop(real.pollLoop) };
});

configure({ asyncUtilTimeout: EVENT_WAIT.timeout });

beforeEach(() => watchLabels());

afterEach(() => {
  const labels = takeLabelOffenders();
  const commands = takeCommandFaults();
  cleanup();
  const polls = takeLeakedPolls();
  delete (window.navigator as { clipboard?: unknown }).clipboard;
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  expect(labels, "every <label> wraps a single control").toEqual([]);
  expect(commands, "every command call fits the program's command table").toEqual([]);
  expect(polls, "every poll ends with the view that started it").toEqual([]);
});

// Runs after the file's own hooks (its mock server's close among them).
afterAll(() => endFileWork());

// jsdom has no matchMedia; tests that need a system scheme replace this.
if (!window.matchMedia) {
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
}
