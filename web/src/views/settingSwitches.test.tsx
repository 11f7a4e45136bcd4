// A switch that writes a setting of the backend at once shows its new state, and when the write
// fails it goes back to the old one and says so (a change never looks saved when it was not); a
// switch whose setting could not be read writes nothing over it.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { useState } from "react";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { useBackendSettings } from "../app/useBackendSettings";
import { createWorkspaceFileAccess } from "../config/workspaceFileAccess";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import WizardView, { type WizardViewProps } from "./wizard/WizardView";
import { HubSection } from "./advanced/NetworkAndPlatform";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
const READS: Record<string, unknown> = {
  "/api/config/env": { env: { HUB_ENABLED: "false", MCP_ENABLED: "true" } },
  "/api/config/agent-mode": { multi_agent_enabled: false },
  "/api/config/disabled-views": { disabled_views: [] },
  "/api/config/extensions": { extensions: [] },
  "/api/system-info": {},
  "/api/skills": { skills: [] },
};
let failingReads = false;
/** Holds each read's answer until it is called. */
let holdReads: (() => void) | null = null;
let writes: string[] = [];
/** Holds each write's refusal until it is called. */
let refuseWrites: (() => void) | null = null;
/** Writes go through (after `refuseWrites` let them answer). */
let acceptWrites = false;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/*`, async ({ request }) => {
    const path = new URL(request.url).pathname;
    if (holdReads) await new Promise<void>((resolve) => (holdReads = resolve));
    if (failingReads && path !== "/api/config/env") return HttpResponse.json({ detail: "boom" }, { status: 500 });
    return HttpResponse.json(READS[path] ?? {});
  }),
  http.post(`${BASE}/*`, async ({ request }) => {
    writes.push(new URL(request.url).pathname);
    if (refuseWrites) await new Promise<void>((resolve) => (refuseWrites = resolve));
    if (acceptWrites) return HttpResponse.json({ ok: true });
    return HttpResponse.json({ detail: "disk full" }, { status: 500 });
  }),
);

interface Mounted {
  flip: () => unknown;
  /** The state the switch shows, where it shows one. */
  shown?: () => boolean;
}

interface SwitchCase {
  name: string;
  /** The request that writes the setting. */
  write: string;
  mount: () => Promise<Mounted>;
  /** The switch stands beside its own read, which can fail. */
  readFails?: boolean;
}

const wizardProps = (step: string, extra: Record<string, unknown> = {}) =>
  ({
    ...runningViewProps(BASE, { platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" }, ...extra }),
    ...createWorkspaceFileAccess(() => ({ shouldUseHttpApi: true, httpApiBase: BASE, dataMode: "remote", currentWorkspaceId: null })),
    step,
  }) as unknown as WizardViewProps;

function StoreHost() {
  const [storeVisible, setStoreVisible] = useState(false);
  return <WizardView {...wizardProps("advanced", { storeVisible, setStoreVisible })} />;
}

/** The tools step with the shell's views list, whose MCP switch writes it together with MCP_ENABLED. */
function ToolsHost() {
  const settings = useBackendSettings({ shouldUseHttpApi: true, httpApiBase: BASE, currentWorkspaceId: null, serviceRunning: true, dataMode: "remote", apiBaseUrl: BASE });
  return <WizardView {...wizardProps("tools", { disabledViews: settings.disabledViews, toggleViewDisabled: settings.toggleViewDisabled })} />;
}

type ShellSettings = ReturnType<typeof useBackendSettings>;

/** The shell's backend settings, once their first read had its turn. */
async function backendSettings() {
  const hook = renderHook(() =>
    useBackendSettings({ shouldUseHttpApi: true, httpApiBase: BASE, currentWorkspaceId: null, serviceRunning: true, dataMode: "remote", apiBaseUrl: BASE }),
  );
  await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  return hook.result;
}

const SWITCHES: SwitchCase[] = [
  {
    name: "the store switch",
    write: "/api/config/env",
    mount: async () => {
      render(<StoreHost />);
      const store = within((await screen.findByText("Agent / Skill Store")).closest<HTMLElement>(".card")!).getByRole("switch");
      return { flip: async () => fireEvent.click(store), shown: () => store.getAttribute("aria-checked") === "true" };
    },
  },
  {
    name: "the MCP switch",
    write: "/api/config/disabled-views",
    mount: async () => {
      render(<ToolsHost />);
      const section = (await screen.findByText("MCP Servers")).closest<HTMLElement>(".card")!;
      const mcp = within(section).getAllByRole("switch")[0];
      return { flip: async () => fireEvent.click(mcp), shown: () => mcp.getAttribute("aria-checked") === "true" };
    },
  },
  {
    name: "a view's switch",
    write: "/api/config/disabled-views",
    readFails: true,
    mount: async () => {
      const settings = await backendSettings();
      return {
        flip: () => act(async () => settings.current.toggleViewDisabled("memory")),
        shown: () => !settings.current.disabledViews.includes("memory"),
      };
    },
  },
  {
    name: "the multi-agent switch",
    write: "/api/config/agent-mode",
    readFails: true,
    mount: async () => {
      const settings = await backendSettings();
      return { flip: () => act(() => settings.current.toggleMultiAgent(true)), shown: () => settings.current.multiAgentEnabled };
    },
  },
];

beforeEach(() => {
  failingReads = false;
  writes = [];
  refuseWrites = null;
  acceptWrites = false;
  holdReads = null;
  vi.mocked(toastError).mockClear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("a switch whose write fails", () => {
  it.each(SWITCHES)("$name goes back to what it showed and says the change was not saved", async (setting) => {
    const mounted = await setting.mount();
    const before = mounted.shown?.();
    await mounted.flip();
    await waitFor(() => expect(toastError).toHaveBeenCalledWith(expect.stringMatching(/^The change was not saved: /)));
    expect(writes).toContain(setting.write);
    if (mounted.shown) expect(mounted.shown()).toBe(before);
  });
});

describe("a switch whose setting could not be read", () => {
  it.each(SWITCHES.filter((setting) => setting.readFails))("$name writes nothing over it and says why", async (setting) => {
    failingReads = true;
    const mounted = await setting.mount();
    const before = mounted.shown?.();
    await mounted.flip();
    await waitFor(() => expect(toastError).toHaveBeenCalledWith(expect.stringMatching(/could not be read/)));
    expect(writes).toEqual([]);
    expect(mounted.shown?.()).toBe(before);
  });
});

describe("a shell setting switched while its settings are read again", () => {
  it.each([
    { name: "the multi-agent switch", flip: (settings: ShellSettings) => settings.toggleMultiAgent(true), shown: (settings: ShellSettings) => settings.multiAgentEnabled },
    { name: "a view's switch", flip: (settings: ShellSettings) => settings.toggleViewDisabled("memory"), shown: (settings: ShellSettings) => settings.disabledViews.includes("memory") },
  ])("$name shows the switch once written, whatever a read asked before that answers", async ({ flip, shown }) => {
    for (const answers of ["before the write's answer", "after it"]) {
      const settings = await backendSettings();
      acceptWrites = true;
      refuseWrites = () => undefined;
      let flipped!: Promise<unknown>;
      act(() => void (flipped = flip(settings.current)));
      await waitFor(() => expect(writes).toHaveLength(1));
      // the write is held, so the switch shows its new state before any answer (its render may follow the request)
      await waitFor(() => expect(shown(settings.current)).toBe(true));
      // a read asked while the write is out answers what the backend held before it
      holdReads = () => undefined;
      let read!: Promise<unknown>;
      act(() => void (read = settings.current.fetchSettings()));
      await waitFor(() => expect(holdReads).not.toBeNull());
      const answerRead = async () => {
        const held = holdReads!;
        holdReads = null;
        held();
        await read;
      };
      await act(async () => {
        if (answers !== "after it") await answerRead();
        refuseWrites!();
        await flipped;
        if (answers === "after it") await answerRead();
      });
      expect(shown(settings.current), answers).toBe(true);
      expect(toastError).not.toHaveBeenCalled();
      writes = [];
      cleanup();
    }
  });
});

/** The store switch of a workspace's platform step, beside the shell's sidebar entry, at `workspace`. */
function StoreAt({ workspace }: { workspace: string }) {
  const settings = useBackendSettings({ shouldUseHttpApi: true, httpApiBase: BASE, currentWorkspaceId: workspace, serviceRunning: true, dataMode: "local", apiBaseUrl: BASE });
  const [envDraft, setEnvDraft] = useState<Record<string, string>>({ HUB_ENABLED: "false" });
  return (
    <>
      <HubSection
        key={workspace}
        envDraft={envDraft}
        setEnvDraft={setEnvDraft}
        setEnvWritten={setEnvDraft}
        saveEnvKeys={async () => undefined}
        storeVisible={settings.storeVisible}
        setStoreVisible={settings.setStoreVisible}
        httpApiUsable
        httpApiBase={BASE}
        busy={false}
        savable
      />
      {settings.storeVisible && <nav>store in the sidebar</nav>}
    </>
  );
}

describe("the store switch whose write is refused once the page went to another workspace", () => {
  it("shows nothing of it there, and is back off at its own", async () => {
    const view = render(<StoreAt workspace="w1" />);
    refuseWrites = () => undefined;
    fireEvent.click(screen.getByRole("switch"));
    expect(screen.getByRole("switch")).toHaveAttribute("aria-checked", "true");
    await waitFor(() => expect(writes).toEqual(["/api/config/env"]));

    view.rerender(<StoreAt workspace="w2" />);
    expect(screen.queryByText("store in the sidebar")).toBeNull();
    act(() => refuseWrites!());
    await waitFor(() => expect(toastError).toHaveBeenCalledWith(expect.stringMatching(/^The change was not saved: /)));
    expect(screen.queryByText("store in the sidebar")).toBeNull();
    expect(screen.getByRole("switch")).toHaveAttribute("aria-checked", "false");

    view.rerender(<StoreAt workspace="w1" />);
    expect(screen.queryByText("store in the sidebar")).toBeNull();
    expect(screen.getByRole("switch")).toHaveAttribute("aria-checked", "false");
  });
});
