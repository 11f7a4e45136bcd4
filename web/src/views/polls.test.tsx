// Every poll of the page, shared hook or written by hand: a read starts only when the previous
// one ended (a read slower than the period never has a second one beside it), the next follows
// a period later, and leaving the view or switching servers aborts the read still out.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook } from "@testing-library/react";
import { createElement } from "react";
import { initI18n } from "../i18n";
import { HeartbeatMonitor } from "../api/heartbeat";
import { useHeartbeat } from "../app/useHeartbeat";
import { BotManager } from "../im/bots/BotManager";
import { PluginOnboardDialog } from "../im/onboard/PluginOnboardDialog";
import { WecomQrDialog } from "../im/onboard/WecomQrDialog";
import { probeHealth } from "../platform";
import { useConversations } from "./chat/useConversations";
import { useTopologyPolling } from "./dashboard/useTopologyPolling";
import { memoryApi } from "./memory/memoryApi";
import { useMemoryReview } from "./memory/useMemoryReview";
import { useOrgLive } from "./org_editor/useOrgLive";
import type { OrgRecord } from "./org_editor/orgModel";
import { useServiceLog } from "./status/useServiceLog";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const FIRST = "http://first.test:18900";
const SECOND = "http://second.test:18900";

interface Mounted {
  unmount: () => void;
  /** Points the poll at another server, where it has one. */
  switchTo?: (base: string) => void;
}

interface PollCase {
  name: string;
  /** The polled request. */
  path: string;
  periodMs: number;
  /** When the first polled read starts: at once, or a period after the poll began. */
  firstAtMs: number;
  /** The read's own time limit: the test never keeps a read out that long. */
  limitMs: number;
  /** An answer that keeps the poll going. */
  body: unknown;
  /** Answers given at once to the first requests of these paths (a start, a first status). */
  before?: Record<string, unknown[]>;
  /** The poll follows the page's server (dialogs are bound to the one they opened with). */
  followsServer: boolean;
  mount: (base: string) => Mounted;
}

/** A hook whose base address can change, as the page's server does. */
function hookAt(base: string, use: (base: string) => unknown): Mounted {
  const hook = renderHook(({ at }) => use(at), { initialProps: { at: base } });
  return { unmount: hook.unmount, switchTo: (next) => hook.rerender({ at: next }) };
}

const org = { id: "o1", name: "o", description: "", status: "active", nodes: [], edges: [] } as unknown as OrgRecord;
const monitor = () => new HeartbeatMonitor();
const quiet = () => undefined;
const noStreams = () => null;

const POLLS: PollCase[] = [
  {
    name: "the service log (the shared polling hook)",
    followsServer: true,
    path: "/api/logs/service",
    periodMs: 2000,
    firstAtMs: 0,
    limitMs: 10_000,
    body: { content: "line" },
    mount: (base) =>
      hookAt(base, (at) => useServiceLog({ active: true, workspaceId: "w1", shouldUseHttpApi: true, httpApiBase: at })),
  },
  {
    name: "the agent topology",
    followsServer: true,
    path: "/api/agents/topology",
    periodMs: 10_000,
    firstAtMs: 0,
    limitMs: 10_000,
    body: { nodes: [], edges: [] },
    mount: (base) => hookAt(base, (at) => useTopologyPolling(at, true, quiet, () => false)),
  },
  {
    name: "the chat's busy conversations",
    followsServer: true,
    path: "/api/chat/busy",
    periodMs: 5000,
    firstAtMs: 0,
    limitMs: 10_000,
    body: { busy_conversations: [] },
    mount: (base) => hookAt(base, (at) => useConversations({ apiBaseUrl: at, serviceRunning: true, streams: noStreams })),
  },
  {
    name: "the organisation's statistics",
    followsServer: true,
    path: "/api/orgs/o1/stats",
    periodMs: 8000,
    firstAtMs: 0,
    limitMs: 10_000,
    body: {},
    mount: (base) =>
      hookAt(base, (at) =>
        useOrgLive({ apiBaseUrl: at, org, live: true, edges: [], patchOrg: quiet, onBlackboardUpdate: quiet }),
      ),
  },
  {
    name: "the messaging bots",
    followsServer: true,
    path: "/api/agents/bots",
    periodMs: 60_000,
    firstAtMs: 0,
    limitMs: 10_000,
    body: { bots: [] },
    mount: (base) => {
      const page = (at: string) =>
        createElement(BotManager, { apiBase: at, apiBaseUrl: at, multiAgentEnabled: false, onRequestRestart: quiet, venvDir: "" });
      const view = render(page(base));
      return { unmount: view.unmount, switchTo: (next) => view.rerender(page(next)) };
    },
  },
  {
    name: "the backend heartbeat",
    followsServer: true,
    path: "/api/health",
    periodMs: 5000,
    firstAtMs: 5000,
    limitMs: 5000,
    body: { status: "ok" },
    mount: (base) => {
      const watching = monitor();
      return hookAt(base, (at) =>
        useHeartbeat(
          watching,
          {
            probe: (signal) => probeHealth(at, 5000, signal),
            checkPidAlive: null,
            reportTray: null,
            setServiceRunning: quiet,
            setBackendVersion: quiet,
            onStateChange: quiet,
          },
          { workspaceId: "w1", visible: true, paused: false, restartKey: at },
        ),
      );
    },
  },
  {
    name: "a platform's scan dialog",
    followsServer: false,
    path: "/api/wecom/onboard/poll",
    periodMs: 3000,
    firstAtMs: 3000,
    limitMs: 10_000,
    body: { status: "waiting" },
    before: { "/api/wecom/onboard/start": [{ scode: "s1", auth_url: "https://wecom.example/qr" }] },
    mount: (base) => render(createElement(WecomQrDialog, { venvDir: "", apiBaseUrl: base, onClose: quiet, onSuccess: quiet })),
  },
  {
    name: "a plug-in's onboarding dialog",
    followsServer: false,
    path: "/api/plugins/chat-plugin/onboard/poll",
    periodMs: 3000,
    firstAtMs: 3000,
    limitMs: 10_000,
    body: { status: "waiting" },
    before: { "/api/plugins/chat-plugin/onboard/start": [{ qr_data: "qr-1" }] },
    mount: (base) =>
      render(
        createElement(PluginOnboardDialog, {
          pluginId: "chat-plugin",
          apiBaseUrl: base,
          onboard: { type: "qr", start_endpoint: "/onboard/start", poll_endpoint: "/onboard/poll" },
          onClose: quiet,
          onSuccess: quiet,
        }),
      ),
  },
  {
    name: "the memory review",
    followsServer: false,
    path: "/api/memories/review/status",
    periodMs: 2000,
    firstAtMs: 2000,
    limitMs: 5000,
    body: { status: "running", progress: { status: "running" } },
    before: { "/api/memories/review/status": [{ status: "running", progress: {} }] },
    mount: (base) => {
      const api = memoryApi(base);
      return renderHook(() => useMemoryReview(api, true, quiet));
    },
  },
];

interface Read {
  url: string;
  signal: AbortSignal;
  answer: (body: unknown) => void;
}

/** Every request waits until the test answers it, except the `before` answers. */
function handAnsweredFetch(before: Record<string, unknown[]> = {}): Read[] {
  const reads: Read[] = [];
  const queues = Object.fromEntries(Object.entries(before).map(([path, bodies]) => [path, [...bodies]]));
  vi.stubGlobal("fetch", (input: string | URL | Request, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    const queue = queues[new URL(url).pathname];
    if (queue?.length) return Promise.resolve(Response.json(queue.shift()));
    return new Promise<Response>((resolve, reject) => {
      const signal = init?.signal ?? new AbortController().signal;
      signal.addEventListener("abort", () => reject(signal.reason), { once: true });
      reads.push({ url, signal, answer: (body) => resolve(Response.json(body)) });
    });
  });
  return reads;
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
/** Lets answers through: reading a response body takes real turns of the event loop, not fake time. */
async function answersThrough() {
  for (let turn = 0; turn < 10; turn++) {
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Mounts the poll at the first server and lets time run until its first read is out. */
async function firstReadOut(poll: PollCase) {
  const reads = handAnsweredFetch(poll.before);
  const polled = () => reads.filter((read) => new URL(read.url).pathname === poll.path);
  const view = poll.mount(FIRST);
  await answersThrough();
  await advance(poll.firstAtMs);
  expect(polled()).toHaveLength(1);
  return { view, polled };
}

describe("a poll", () => {
  it.each(POLLS.map((poll) => [poll.name, poll] as const))(
    "of %s starts its next read a period after the last one ended, never beside it, and stops with the view",
    async (_name, poll) => {
      const { view, polled } = await firstReadOut(poll);
      // the read stays out for periods (within its own time limit): no second read beside it
      await advance(Math.min(2 * poll.periodMs, poll.limitMs - 1));
      expect(polled()).toHaveLength(1);

      polled()[0].answer(poll.body);
      await answersThrough();
      await advance(poll.periodMs);
      expect(polled()).toHaveLength(2);

      view.unmount();
      expect(polled()[1].signal.aborted).toBe(true);
      await advance(3 * poll.periodMs);
      expect(polled()).toHaveLength(2);
    },
  );

  it.each(POLLS.filter((poll) => poll.followsServer).map((poll) => [poll.name, poll] as const))(
    "of %s aborts the read still out at a switch to another server",
    async (_name, poll) => {
      const { view, polled } = await firstReadOut(poll);
      const [first] = polled();
      expect(first.url.startsWith(FIRST)).toBe(true);
      act(() => view.switchTo!(SECOND));
      expect(first.signal.aborted).toBe(true);
      view.unmount();
    },
  );
});
