// What the page holds belongs to the server and workspace it was read from: a switch of either
// drops it (an open record, a typed form, a draft, a list), and nothing read at one place is ever
// written to another. What the user typed (or the page changed) and had not yet saved is saved
// where it came from, as the save it waited for would have, or the user is told it was not.
// Server A answers with data marked "alpha", server B with "beta"; no write may carry "alpha"
// anywhere but to A.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, renderHook, screen, within } from "@testing-library/react";
import { createElement, type ComponentType } from "react";
import { initI18n } from "../i18n";
import { ENDPOINTS_FILE } from "../api/endpointFile";
import { WEB_PLATFORM_INFO } from "../api/types";
import { useBackendSettings } from "../app/useBackendSettings";
import { useConfigServices, type ConfigServiceInputs } from "../config/useConfigServices";
import type { ViewProps } from "../services/AppServices";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "../test/handAnswered";
import { runningViewProps } from "../test/viewProps";
import ChatView from "./chat/ChatView";
import { chatStore } from "./chat/chatStore";
import ImView from "./im/ImView";
import McpView from "./mcp/McpView";
import OrgEditorView from "./org_editor/OrgEditorView";
import WizardView from "./wizard/WizardView";

const page = vi.hoisted(() => ({ toastError: vi.fn() }));
vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: page.toastError,
  onWsEvent: () => () => undefined,
}));
// The canvas needs a layout engine: a stand-in offers its empty pane to click.
vi.mock("./org_editor/OrgCanvas", () => ({
  OrgCanvas: (props: { onPaneClick: () => void }) => createElement("button", { type: "button", onClick: props.onPaneClick }, "pane"),
}));

initI18n("zh");

const A = "http://a.test:18900";
const B = "http://b.test:18900";

interface Place {
  base: string;
  workspace: string;
}
const START: Place = { base: A, workspace: "w1" };

/** A's saves of the organisation are refused, or held until the test answers them, in the cases that say so. */
let refuseSaves = false;
let holdSaves = false;

const ALPHA_CHAT = [
  { id: "m1", role: "user", content: "alpha question", timestamp: 1 },
  { id: "m2", role: "assistant", content: "", timestamp: 2 },
];

/** Server A's data is marked "alpha", B's "beta"; B's disabled-views read fails and its endpoint list is still out. */
function route(method: string, url: URL): unknown {
  if (method === "PUT" && (refuseSaves || holdSaves)) return refuseSaves ? undefined : HOLD;
  if (method !== "GET") return { ok: true, status: "ok", reloaded: true };
  const tag = url.origin === A ? "alpha" : "beta";
  const org = { id: "o1", name: `${tag}-org`, description: "", status: "dormant", nodes: [], edges: [] };
  const answers: Record<string, unknown> = {
    "/api/orgs": [{ id: "o1", name: org.name, node_count: 0, status: "dormant" }],
    "/api/orgs/templates": [],
    "/api/orgs/o1": org,
    "/api/orgs/o1/events": [],
    "/api/mcp/servers": { servers: [] },
    "/api/skills": { skills: [] },
    "/api/agents/profiles": { profiles: [] },
    "/api/config/env": { env: { AGENT_NAME: `${tag}-agent` } },
    "/api/config/agent-mode": { multi_agent_enabled: true },
    "/api/config/disabled-views": tag === "alpha" ? { disabled_views: ["alpha-view"] } : undefined,
    "/api/config/endpoints": tag === "alpha" ? { endpoints: [{ name: "alpha-endpoint" }] } : HOLD,
    "/api/im/channels": { channels: [{ channel: "tg", name: `${tag} TG`, status: "online", sessionCount: 1 }] },
    "/api/im/sessions": { sessions: [{ sessionId: "s1", channel: "tg", chatId: "c1", chatType: "group", chatName: `${tag} crew` }] },
    "/api/im/sessions/s1/messages": { messages: [], total: 0, offset: 0 },
    "/api/sessions": { sessions: [{ id: `${tag}-talk`, title: `${tag} talk`, messageCount: 2 }], ready: true },
    // the history fills in the answer the page kept empty
    "/api/sessions/alpha-talk/history": { messages: [ALPHA_CHAT[0], { ...ALPHA_CHAT[1], content: "alpha answer, in full" }] },
    "/api/sessions/beta-talk/history": { messages: [] },
    "/api/chat/busy": { busy_conversations: [] },
    "/api/stats/tokens/context": { context_tokens: 0, context_limit: 0 },
  };
  return url.pathname in answers ? answers[url.pathname] : {};
}

/** What a scene holds and does once mounted at A with something read there. */
interface Scene {
  switchTo: (place: Place) => void;
  /** Whether anything read or typed at A is still held (shown, or kept in the hook's state). */
  holdsAlpha?: () => boolean;
  /** What comes next at the new place: a Save, a toggle, a write in flight, a pending autosave falling due. */
  next?: () => Promise<void>;
}

const viewAt = (place: Place, extra: Record<string, unknown> = {}): ViewProps =>
  runningViewProps(place.base, { currentWorkspaceId: place.workspace, platformInfo: WEB_PLATFORM_INFO, workspaces: [], ...extra });

async function mountView(View: ComponentType<ViewProps>, extra: Record<string, unknown> = {}) {
  const page = render(createElement(View, viewAt(START, extra)));
  await answersThrough();
  return (place: Place) => page.rerender(createElement(View, viewAt(place, extra)));
}

function hookAt<P, R>(initial: P, use: (props: P) => R) {
  const hook = renderHook(use, { initialProps: initial });
  return { result: hook.result, rerender: hook.rerender };
}

const configAt = (place: Place): ConfigServiceInputs => ({
  shouldUseHttpApi: true,
  httpApiBase: place.base,
  dataMode: "remote",
  currentWorkspaceId: place.workspace,
  apiBaseUrl: place.base,
  venvDir: "",
  workspaces: [],
  setBackendVersion: () => undefined,
  refreshStatus: async () => undefined,
  waitForServiceDown: async () => true,
});

/** The organisation editor with o1 open and renamed, and an autosave pending from a click on the pane. */
async function openOrganisation(): Promise<Scene> {
  const switchTo = await mountView(OrgEditorView);
  fireEvent.click(screen.getByText("alpha-org"));
  await answersThrough();
  fireEvent.change(screen.getByLabelText("组织名称"), { target: { value: "alpha-org renamed" } });
  fireEvent.click(screen.getByText("pane"));
  return {
    switchTo,
    holdsAlpha: () => screen.queryByDisplayValue("alpha-org renamed") !== null,
    next: async () => void (await act(() => vi.advanceTimersByTimeAsync(1000))),
  };
}

interface PlaceCase {
  name: string;
  to: Place;
  start: () => Promise<Scene>;
}

const CASES: PlaceCase[] = [
  { name: "the organisation editor's open record and pending autosave, at another server", to: { base: B, workspace: "w1" }, start: openOrganisation },
  { name: "the organisation editor's open record and pending autosave, at another workspace", to: { base: A, workspace: "w2" }, start: openOrganisation },
  {
    name: "a server typed into the MCP form, at another workspace",
    to: { base: A, workspace: "w2" },
    start: async () => {
      const switchTo = await mountView(McpView);
      fireEvent.click(screen.getByRole("button", { name: /添加服务器/ }));
      fireEvent.change(screen.getByPlaceholderText("如: my-server"), { target: { value: "alpha-server" } });
      return { switchTo, holdsAlpha: () => screen.queryByDisplayValue("alpha-server") !== null };
    },
  },
  {
    name: "the configuration step's .env draft, saved at another server",
    to: { base: B, workspace: "w1" },
    start: async () => {
      const switchTo = await mountView(WizardView as ComponentType<ViewProps>, { step: "agent" });
      return {
        switchTo,
        next: async () => {
          fireEvent.click(screen.getByRole("button", { name: "保存配置" }));
          await answersThrough();
        },
      };
    },
  },
  {
    name: "the shell's .env draft, saved at another server",
    to: { base: B, workspace: "w1" },
    start: async () => {
      const hook = hookAt(configAt(START), useConfigServices);
      await act(() => hook.result.current.env.ensureEnvLoaded("w1"));
      return {
        switchTo: (place) => hook.rerender(configAt(place)),
        holdsAlpha: () => hook.result.current.env.envDraft.AGENT_NAME === "alpha-agent",
        next: () => act(() => hook.result.current.env.saveEnvKeys(["AGENT_NAME"])),
      };
    },
  },
  {
    name: "the shell's endpoint lists, at another server whose list is still out",
    to: { base: B, workspace: "w1" },
    start: async () => {
      const hook = hookAt(configAt(START), useConfigServices);
      await act(() => hook.result.current.endpoints.loadSavedEndpoints());
      return {
        switchTo: (place) => hook.rerender(configAt(place)),
        holdsAlpha: () => hook.result.current.endpoints.savedEndpoints.some((entry) => entry.name === "alpha-endpoint"),
      };
    },
  },
  {
    name: "the file access a view was handed, writing after the switch",
    to: { base: B, workspace: "w1" },
    start: async () => {
      const hook = hookAt(configAt(START), useConfigServices);
      const { files } = hook.result.current;
      return {
        switchTo: (place) => hook.rerender(configAt(place)),
        next: () => act(() => files.writeWorkspaceFile(ENDPOINTS_FILE, JSON.stringify({ endpoints: [{ name: "alpha-endpoint" }] }))),
      };
    },
  },
  {
    name: "the shell's disabled views, toggled at another server whose list could not be read",
    to: { base: B, workspace: "w1" },
    start: async () => {
      const settingsAt = (place: Place) => ({
        shouldUseHttpApi: true,
        httpApiBase: place.base,
        currentWorkspaceId: place.workspace,
        serviceRunning: true,
        dataMode: "remote",
        apiBaseUrl: place.base,
      });
      const hook = hookAt(settingsAt(START), useBackendSettings);
      await answersThrough();
      return {
        switchTo: (place) => hook.rerender(settingsAt(place)),
        holdsAlpha: () => hook.result.current.disabledViews.includes("alpha-view"),
        next: async () => {
          await act(async () => void hook.result.current.toggleViewDisabled("token_stats"));
          await answersThrough();
        },
      };
    },
  },
];

let backend: HandAnswered;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  backend = handAnswered(route);
  refuseSaves = false;
  holdSaves = false;
  page.toastError.mockReset();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** The organisation editor at A with o1 open, and its name changed there. */
async function renamedOrganisation() {
  const switchTo = await mountView(OrgEditorView);
  fireEvent.click(screen.getByText("alpha-org"));
  await answersThrough();
  fireEvent.change(screen.getByLabelText("组织名称"), { target: { value: "alpha-org renamed" } });
  return switchTo;
}

/** The bodies A was sent of the organisation, and A's chat as this browser keeps it. */
const savedAtA = () => backend.sent.filter((request) => request.method === "PUT" && request.url === `${A}/api/orgs/o1`).map((request) => request.body);
const alphaChat = () => chatStore(A);

interface UnsavedCase {
  name: string;
  /** Mounts the scene at A and leaves something unsaved there. */
  start: () => Promise<(place: Place) => void>;
  /** What ends after the switch (an answer the test holds). */
  after?: () => Promise<void>;
  /** Where it went, or what the user was told. */
  kept: () => void;
}

const toldNotSaved = () => expect(page.toastError).toHaveBeenCalledWith("组织「alpha-org renamed」的修改未能保存", expect.anything());

const UNSAVED: UnsavedCase[] = [
  {
    name: "an organisation's new name, never saved",
    start: renamedOrganisation,
    kept: () => expect(savedAtA().some((body) => body.includes("alpha-org renamed"))).toBe(true),
  },
  {
    name: "what was typed into the open settings panel of an organisation",
    start: async () => {
      const switchTo = await mountView(OrgEditorView);
      fireEvent.click(screen.getByText("alpha-org"));
      await answersThrough();
      if (!screen.queryByPlaceholderText("留空用头衔")) fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
      fireEvent.change(screen.getByPlaceholderText("留空用头衔"), { target: { value: "alpha chair" } });
      return switchTo;
    },
    kept: () => expect(savedAtA().some((body) => body.includes("alpha chair"))).toBe(true),
  },
  {
    name: "an organisation's autosave still waiting for its time",
    start: async () => {
      const switchTo = await renamedOrganisation();
      fireEvent.click(screen.getByText("pane"));
      return switchTo;
    },
    kept: () => expect(savedAtA().some((body) => body.includes("alpha-org renamed"))).toBe(true),
  },
  {
    name: "an organisation's new name that its server refuses to save",
    start: async () => {
      refuseSaves = true;
      return renamedOrganisation();
    },
    kept: () => {
      expect(savedAtA()).toHaveLength(1);
      toldNotSaved();
    },
  },
  {
    name: "an organisation's autosave under way at the switch, which its server then refuses",
    start: async () => {
      holdSaves = true;
      const switchTo = await renamedOrganisation();
      fireEvent.click(screen.getByText("pane"));
      await act(() => vi.advanceTimersByTimeAsync(1000));
      return switchTo;
    },
    after: () => backend.answer(`PUT ${A}/api/orgs/o1`, undefined),
    kept: () => {
      // sent once, not again when the editor went
      expect(savedAtA()).toHaveLength(1);
      toldNotSaved();
    },
  },
  {
    name: "a chat alias being typed",
    start: async () => {
      const switchTo = await mountView(ImView);
      fireEvent.click(screen.getByRole("button", { name: /alpha TG/ }));
      await answersThrough();
      const row = within(screen.getByTestId("session-s1"));
      fireEvent.doubleClick(row.getByTestId("session-title"));
      fireEvent.change(row.getByRole("textbox"), { target: { value: "alpha friends" } });
      return switchTo;
    },
    kept: () =>
      expect(backend.sent.filter((request) => request.url === `${A}/api/im/chat-aliases` && request.body.includes("alpha friends"))).toHaveLength(1),
  },
  {
    name: "a conversation's title being typed",
    start: async () => {
      const switchTo = await mountView(ChatView);
      fireEvent.contextMenu(screen.getByText("alpha talk"));
      fireEvent.click(screen.getByRole("menuitem", { name: "重命名" }));
      fireEvent.change(screen.getByDisplayValue("alpha talk"), { target: { value: "alpha renamed" } });
      return switchTo;
    },
    kept: () => expect(alphaChat().conversations().find((c) => c.id === "alpha-talk")).toMatchObject({ title: "alpha renamed", titleGenerated: true }),
  },
  {
    name: "a conversation's messages, changed by its history less than the cache's delay before",
    start: async () => {
      alphaChat().changeConversations(() => [{ id: "alpha-talk", title: "alpha talk", lastMessage: "", timestamp: 1, messageCount: 2 }]);
      alphaChat().setActiveId("alpha-talk");
      alphaChat().saveMessages("alpha-talk", ALPHA_CHAT as never);
      const switchTo = await mountView(ChatView);
      expect(screen.getByText("alpha answer, in full")).toBeInTheDocument();
      return switchTo;
    },
    kept: () => expect(alphaChat().messages("alpha-talk").map((m) => m.content)).toEqual(["alpha question", "alpha answer, in full"]),
  },
];

/** A field of an inline editor opened at A and left as it was: saving it would write over a newer value. */
interface LookedAtCase {
  name: string;
  /** Mounts the scene at A and opens the field there without typing. */
  start: () => Promise<{ switchTo: (place: Place) => void; field: HTMLElement }>;
  /** How the user leaves the field: clicking elsewhere, or the switch itself. */
  leave: "blur" | "switch";
  /** The field's record is as it was at A: nothing was saved for it. */
  kept: () => void;
}

async function aliasOpened() {
  const switchTo = await mountView(ImView);
  fireEvent.click(screen.getByRole("button", { name: /alpha TG/ }));
  await answersThrough();
  const row = within(screen.getByTestId("session-s1"));
  fireEvent.doubleClick(row.getByTestId("session-title"));
  return { switchTo, field: row.getByRole("textbox") };
}
async function titleOpened() {
  const switchTo = await mountView(ChatView);
  fireEvent.contextMenu(screen.getByText("alpha talk"));
  fireEvent.click(screen.getByRole("menuitem", { name: "重命名" }));
  return { switchTo, field: screen.getByDisplayValue("alpha talk") };
}
const noAliasSent = () => expect(backend.sent.filter((request) => request.url.includes("/api/im/chat-aliases"))).toEqual([]);
const titleUntouched = () => {
  const conversation = alphaChat().conversations().find((c) => c.id === "alpha-talk");
  expect(conversation?.title).toBe("alpha talk");
  expect(conversation?.titleGenerated).toBeFalsy();
};

const LOOKED_AT: LookedAtCase[] = [
  { name: "a chat alias opened and clicked away from", start: aliasOpened, leave: "blur", kept: noAliasSent },
  { name: "a chat alias opened when the server is switched", start: aliasOpened, leave: "switch", kept: noAliasSent },
  { name: "a conversation's title opened and clicked away from", start: titleOpened, leave: "blur", kept: titleUntouched },
  { name: "a conversation's title opened when the server is switched", start: titleOpened, leave: "switch", kept: titleUntouched },
];

describe("a field only opened and left as it was", () => {
  it.each(LOOKED_AT.map((entry) => [entry.name, entry] as const))("%s saves nothing", async (_name, entry) => {
    const { switchTo, field } = await entry.start();
    if (entry.leave === "blur") fireEvent.blur(field);
    else act(() => switchTo({ base: B, workspace: "w1" }));
    await answersThrough();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await answersThrough();
    entry.kept();
  });
});

describe("a switch of server or workspace", () => {
  it.each(CASES.map((entry) => [entry.name, entry] as const))("drops %s, and A's data goes nowhere else", async (_name, entry) => {
    const scene = await entry.start();
    if (scene.holdsAlpha) expect(scene.holdsAlpha()).toBe(true);
    const before = backend.sent.length;

    act(() => scene.switchTo(entry.to));
    await answersThrough();
    if (scene.holdsAlpha) expect(scene.holdsAlpha()).toBe(false);
    await scene.next?.();

    const writes = backend.sent.slice(before).filter((request) => request.method !== "GET" && !request.url.includes("/api/logs/"));
    expect(writes.filter((request) => request.body.includes("alpha") && !request.url.startsWith(A))).toEqual([]);
  });
});

describe("at a switch to another server, what had not yet been saved", () => {
  it.each(UNSAVED.map((entry) => [entry.name, entry] as const))("%s is saved where it came from, or the user told", async (_name, entry) => {
    const switchTo = await entry.start();
    const before = backend.sent.length;
    act(() => switchTo({ base: B, workspace: "w1" }));
    await answersThrough();
    // whatever was still to fall due
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await answersThrough();
    await entry.after?.();

    entry.kept();
    const writes = backend.sent.slice(before).filter((request) => request.method !== "GET" && !request.url.includes("/api/logs/"));
    expect(writes.filter((request) => request.body.includes("alpha") && !request.url.startsWith(A))).toEqual([]);
  });
});
