import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { useState } from "react";
import { changeLanguage, initI18n } from "../../i18n";
import type { EnvMap } from "../../api/envText";
import { STEP_ENV_KEYS } from "../../services/stepEnvKeys";
import { useBackendSettings } from "../../app/useBackendSettings";
import { AgentStep } from "./AgentStep";
import { ChannelStep } from "./ChannelStep";
import { ToolsStep } from "./ToolsStep";
import { BackendReturnsContext } from "../../ui/backendReturns";

const page = vi.hoisted(() => ({
  desktop: false,
  toastSuccess: vi.fn(),
  toastError: vi.fn(),
  openExternalUrl: vi.fn(),
  copyText: vi.fn(),
  saveFileDialog: vi.fn(),
  writeTextFile: vi.fn(),
  showInFolder: vi.fn(),
  invoke: vi.fn(),
}));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  get IS_DESKTOP() {
    return page.desktop;
  },
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
  toastLoading: () => "loading",
  toastDismiss: () => undefined,
  openExternalUrl: page.openExternalUrl,
  copyText: page.copyText,
  saveFileDialog: page.saveFileDialog,
  writeTextFile: page.writeTextFile,
  showInFolder: page.showInFolder,
  invoke: page.invoke,
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
const posted: Array<{ path: string; body: unknown }> = [];
let reviewAnswer: unknown;
const server = setupServer(
  http.get(`${BASE}/api/agents/bots`, () => HttpResponse.json({ bots: [] })),
  http.get(`${BASE}/api/agents/profiles`, () => HttpResponse.json({ profiles: [] })),
  http.get(`${BASE}/api/config/agent-mode`, () => HttpResponse.json({ multi_agent_enabled: false })),
  http.get(`${BASE}/api/config/disabled-views`, () => HttpResponse.json({ disabled_views: [] })),
  http.post(`${BASE}/api/config/disabled-views`, async ({ request }) => {
    posted.push({ path: "/api/config/disabled-views", body: await request.json() });
    return HttpResponse.json({ ok: true });
  }),
  http.post(`${BASE}/api/config/env`, async ({ request }) => {
    posted.push({ path: "/api/config/env", body: await request.json() });
    return HttpResponse.json({ ok: true });
  }),
  http.get(`${BASE}/api/skills`, () =>
    HttpResponse.json({
      skills: Array.from({ length: 12 }, (_, i) => ({ name: `skill-${i}`, system: i < 3, enabled: i % 2 === 0 })),
    }),
  ),
  http.post(`${BASE}/api/identity/persona/import`, async ({ request }) => {
    const file = (await request.formData()).get("file") as File;
    posted.push({ path: "/api/identity/persona/import", body: await file.text() });
    return HttpResponse.json({ persona_id: "pirate" });
  }),
  http.get(`${BASE}/api/identity/persona/template`, () => HttpResponse.text("# Persona\nname: ...\n")),
  http.post(`${BASE}/api/memories/review`, () => HttpResponse.json(reviewAnswer as Record<string, unknown>)),
);
beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());
beforeEach(() => {
  page.desktop = false;
  posted.length = 0;
  for (const mock of [page.toastSuccess, page.toastError, page.openExternalUrl, page.saveFileDialog, page.writeTextFile, page.invoke]) mock.mockReset();
  page.copyText.mockReset().mockResolvedValue(true);
  page.openExternalUrl.mockResolvedValue(undefined);
});
afterEach(async () => {
  server.resetHandlers();
  await act(() => changeLanguage("en"));
});

/** Holds the draft like the configuration view does and shows it for the assertions. */
function Harness({ initial = {}, children }: { initial?: EnvMap; children: (env: { envDraft: EnvMap; setEnvDraft: (u: EnvMap | ((p: EnvMap) => EnvMap)) => void; setEnvWritten: (u: EnvMap | ((p: EnvMap) => EnvMap)) => void }) => React.ReactNode }) {
  const [envDraft, setDraft] = useState<EnvMap>(initial);
  const setEnvDraft = (update: EnvMap | ((previous: EnvMap) => EnvMap)) => setDraft((previous) => (typeof update === "function" ? update(previous) : update));
  return (
    <>
      {children({ envDraft, setEnvDraft, setEnvWritten: setEnvDraft })}
      <pre data-testid="draft">{JSON.stringify(envDraft)}</pre>
    </>
  );
}
const draft = () => JSON.parse(screen.getByTestId("draft").textContent!) as EnvMap;

/** The tools step with the shell's views list, on a backend that is up or down. */
function ToolsWithSettings({ env, backendUp, envSavable = true }: { env: Parameters<Parameters<typeof Harness>[0]["children"]>[0]; backendUp: boolean; envSavable?: boolean }) {
  const settings = useBackendSettings({ shouldUseHttpApi: backendUp, httpApiBase: BASE, currentWorkspaceId: "w1", serviceRunning: backendUp, dataMode: "local", apiBaseUrl: BASE });
  return (
    <>
      <ToolsStep {...env} envSavable={envSavable} disabledViews={settings.disabledViews} toggleViewDisabled={settings.toggleViewDisabled} visible={false} currentWorkspaceId="w1" dataMode="local" backendInstalled shouldUseHttpApi={backendUp} httpApiBase={BASE} venvDir="" />
      <pre data-testid="disabled-views">{JSON.stringify(settings.disabledViews)}</pre>
    </>
  );
}

async function openAllSections() {
  for (;;) {
    const closed = screen.queryAllByRole("button", { expanded: false });
    if (closed.length === 0) return;
    fireEvent.click(closed[0]);
  }
}

function boundKeys(): string[] {
  return screen.queryAllByTestId(/^help-/).map((node) => node.getAttribute("data-testid")!.slice(5));
}

const viewProps = { disabledViews: [] as string[], toggleViewDisabled: vi.fn(), envSavable: true };

describe("saved keys", () => {
  it("every field of the three steps is among the keys its footer saves", async () => {
    const { unmount } = render(
      <Harness>
        {(env) => <ChannelStep {...env} {...viewProps} currentWorkspaceId="w1" venvDir="" apiBaseUrl={BASE} onRequestRestart={() => {}} multiAgentEnabled />}
      </Harness>,
    );
    expect(boundKeys()).toEqual(["IM_CHAIN_PUSH"]);
    expect(STEP_ENV_KEYS.im).toContain("IM_CHAIN_PUSH");
    await screen.findByText("No bots yet");
    unmount();

    const tools = render(
      <Harness>
        {(env) => (
          <ToolsStep {...env} {...viewProps} visible={false} currentWorkspaceId={null} dataMode="local" backendInstalled shouldUseHttpApi={false} httpApiBase={BASE} venvDir="" />
        )}
      </Harness>,
    );
    await openAllSections();
    const toolKeys = [...boundKeys(), "DESKTOP_ENABLED", "MCP_ENABLED"];
    expect(toolKeys).toHaveLength(17);
    for (const key of toolKeys) expect(STEP_ENV_KEYS.tools).toContain(key);
    tools.unmount();

    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning apiBaseUrl={BASE} />}</Harness>);
    await openAllSections();
    const agentKeys = [...boundKeys(), "PERSONA_NAME", "PROACTIVE_ENABLED"];
    expect(agentKeys).toHaveLength(14);
    for (const key of agentKeys) expect(STEP_ENV_KEYS.agent).toContain(key);
  });

  it("fields write the draft; placeholders are never stored", async () => {
    const user = userEvent.setup();
    render(<Harness initial={{ AGENT_NAME: "" }}>{(env) => <AgentStep {...env} {...viewProps} serviceRunning={false} />}</Harness>);
    await openAllSections();
    expect(screen.getByPlaceholderText("Zelmorvin")).toHaveValue("");
    await user.type(screen.getByPlaceholderText("300"), "50");
    await user.selectOptions(screen.getByLabelText("Memory mode"), "auto");
    await user.click(screen.getByRole("switch", { name: "ON" })); // proactive on by default
    expect(draft()).toEqual({ AGENT_NAME: "", MAX_ITERATIONS: "50", MEMORY_MODE: "auto", PROACTIVE_ENABLED: "false" });
  });
});

describe("channel step", () => {
  it("in the onboarding shows the platforms only: no chain push, no bot panel", () => {
    render(<Harness>{(env) => <ChannelStep {...env} {...viewProps} currentWorkspaceId="w1" venvDir="" onRequestRestart={() => {}} multiAgentEnabled wizardMode />}</Harness>);
    expect(screen.getAllByTestId(/^platform-/).map((tile) => tile.dataset.testid)).toEqual([
      "platform-wechat", "platform-feishu", "platform-dingtalk", "platform-wework", "platform-qqbot", "platform-telegram", "platform-onebot",
    ]);
    expect(screen.queryByTestId("chain-push")).toBeNull();
    expect(screen.queryByTestId("bot-manager")).toBeNull();
  });

  it("opens documentation links externally, copies the guide link and toggles chain push", async () => {
    const tileClick = vi.fn();
    render(
      <div onClick={tileClick}>
        <Harness initial={{ IM_CHAIN_PUSH: "TRUE" }}>
          {(env) => <ChannelStep {...env} {...viewProps} currentWorkspaceId="w1" venvDir="" onRequestRestart={() => {}} multiAgentEnabled />}
        </Harness>
      </div>,
    );
    fireEvent.click(within(screen.getByTestId("platform-telegram")).getByRole("button"));
    expect(page.openExternalUrl).toHaveBeenCalledWith("https://t.me/BotFather");
    expect(tileClick).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Guide" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Guide link copied"));
    expect(page.copyText.mock.calls[0][0]).toMatch(/^https:\/\//);
    const push = screen.getByRole("switch");
    expect(push).toHaveTextContent("ON");
    fireEvent.click(push);
    expect(draft().IM_CHAIN_PUSH).toBe("false");
    await screen.findByText("No bots yet"); // the panel asks the local backend when no address is given
  });
});

describe("tools step", () => {
  it("turning MCP off with the backend down changes the views list and the draft, silently", async () => {
    render(<Harness>{(env) => <ToolsWithSettings env={env} backendUp={false} />}</Harness>);
    fireEvent.click(screen.getAllByRole("switch")[0]);
    expect(draft()).toEqual({ MCP_ENABLED: "false" });
    expect(screen.getByTestId("disabled-views")).toHaveTextContent('["mcp"]');
    await act(() => new Promise((done) => setTimeout(done, 20)));
    expect(posted).toEqual([]);
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });

  it("turning MCP off over a .env that was not read writes neither setting and says why", async () => {
    render(<Harness>{(env) => <ToolsWithSettings env={env} backendUp envSavable={false} />}</Harness>);
    await waitFor(() => expect(screen.getByTestId("disabled-views")).toHaveTextContent("[]"));
    fireEvent.click(screen.getAllByRole("switch")[0]);
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("The current setting could not be read, so nothing was changed. Please retry."));
    expect(posted).toEqual([]);
    expect(draft()).toEqual({});
    expect(screen.getAllByRole("switch")[0]).toHaveAttribute("aria-checked", "true");
  });

  it.each([
    ["en", "MCP enabled; takes effect after a restart"],
    ["zh", "MCP 已启用，重启后生效"],
  ])("turning MCP on with the backend up posts the views and MCP_ENABLED and says, in %s, a restart is needed", async (language, text) => {
    await act(() => changeLanguage(language));
    server.use(http.get(`${BASE}/api/config/disabled-views`, () => HttpResponse.json({ disabled_views: ["mcp"] })));
    render(<Harness>{(env) => <ToolsWithSettings env={env} backendUp />}</Harness>);
    await waitFor(() => expect(screen.getByTestId("disabled-views")).toHaveTextContent('["mcp"]'));
    fireEvent.click(screen.getAllByRole("switch")[0]);
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith(text));
    expect(posted).toEqual([
      { path: "/api/config/disabled-views", body: { views: [] } },
      { path: "/api/config/env", body: { entries: { MCP_ENABLED: "true" } } },
    ]);
  });

  it.each([
    ["en", "12 / 12 enabled", "Skills list refreshed"],
    ["zh", "12 / 12 已启用", "已刷新 skills 列表"],
  ])("'enable all' with 12 skills reads %s: %s", async (language, text, loaded) => {
    await act(() => changeLanguage(language));
    render(
      <Harness>
        {(env) => (
          <ToolsStep {...env} {...viewProps} visible currentWorkspaceId="w1" dataMode="local" backendInstalled shouldUseHttpApi httpApiBase={BASE} venvDir="" />
        )}
      </Harness>,
    );
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith(loaded));
    await openAllSections();
    expect(screen.getByTestId("skills-count")).toHaveTextContent(/^7 \/ 12/); // three system skills on, others as listed (4 of 9)
    fireEvent.click(screen.getByRole("button", { name: language === "en" ? "Enable all" : "全部启用" }));
    expect(screen.getByTestId("skills-count")).toHaveTextContent(text);
  });

  it("without the backend API reads the skills through the bridge; a bridge failure is a failed read, not an empty list", async () => {
    page.desktop = true;
    await act(() => changeLanguage("zh"));
    page.invoke.mockRejectedValue("python failed: exit status: 1");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(
      <Harness>
        {(env) => (
          <ToolsStep {...env} {...viewProps} visible currentWorkspaceId="w1" dataMode="local" backendInstalled shouldUseHttpApi={false} httpApiBase={BASE} venvDir="/data/venv" />
        )}
      </Harness>,
    );
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("无法读取 skills 列表", expect.anything()));
    expect(page.invoke).toHaveBeenCalledWith("zelmorvin_list_skills", { venvDir: "/data/venv", workspaceId: "w1" });
    expect(JSON.stringify(page.toastError.mock.calls)).not.toMatch(/python failed/);
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/skills list unread.*python failed/));
    expect(page.toastSuccess).not.toHaveBeenCalled();
    await openAllSections();
    expect(screen.queryByTestId("skills-count")).toBeNull();
    expect(screen.getByTestId("cli-card")).toBeInTheDocument();
  });
});

describe("tools step, when the backend comes back", () => {
  it.each([
    { last: "failed", readsAgain: true },
    { last: "went well", readsAgain: false },
  ])("reads the skills again when their last read $last: $readsAgain", async ({ last, readsAgain }) => {
    page.desktop = true;
    await act(() => changeLanguage("zh"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const listed = JSON.stringify({ skills: [{ name: "a", system: true }, { name: "b", system: false }] });
    if (last === "failed") page.invoke.mockRejectedValue("python failed: exit status: 1");
    else page.invoke.mockResolvedValue(listed);
    const step = (returns: number) => (
      <BackendReturnsContext.Provider value={returns}>
        <Harness>
          {(env) => (
            <ToolsStep {...env} {...viewProps} visible currentWorkspaceId="w1" dataMode="local" backendInstalled shouldUseHttpApi={false} httpApiBase={BASE} venvDir="/data/venv" />
          )}
        </Harness>
      </BackendReturnsContext.Provider>
    );
    const view = render(step(0));
    await waitFor(() => expect(page.invoke).toHaveBeenCalledTimes(1));
    await act(async () => undefined);

    page.invoke.mockResolvedValue(listed);
    view.rerender(step(1));
    await act(async () => undefined);
    expect(page.invoke).toHaveBeenCalledTimes(readsAgain ? 2 : 1);
    await openAllSections();
    await waitFor(() => expect(screen.getByTestId("skills-count")).toHaveTextContent(/\/ 2/));
  });
});

describe("tools step, a skills read that fails", () => {
  it.each<[string, string, () => Response, string]>([
    ["en", "a 500", () => HttpResponse.json({ detail: "Traceback: KeyError 'skills'" }, { status: 500 }), "The service answered with an error. Please retry in a moment."],
    ["zh", "a 500", () => HttpResponse.json({ detail: "Traceback: KeyError 'skills'" }, { status: 500 }), "服务返回了错误，请稍后重试。"],
    ["en", "an answer of another shape", () => HttpResponse.json({ skills: "none" }), "The service's answer could not be read. Please retry in a moment."],
    ["zh", "an HTML page", () => new HttpResponse("<html>proxy</html>"), "服务返回的内容无法识别，请稍后重试。"],
  ])("in %s, with %s, says so in the user's language; the detail goes to the log", async (language, _name, answer, hint) => {
    await act(() => changeLanguage(language));
    server.use(http.get(`${BASE}/api/skills`, answer));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    render(
      <Harness>
        {(env) => (
          <ToolsStep {...env} {...viewProps} visible currentWorkspaceId="w1" dataMode="local" backendInstalled shouldUseHttpApi httpApiBase={BASE} venvDir="" />
        )}
      </Harness>,
    );
    const title = language === "en" ? "Could not read the skills list" : "无法读取 skills 列表";
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith(title, { description: hint }));
    const shown = JSON.stringify(page.toastError.mock.calls);
    expect(shown).not.toMatch(/Traceback|Unexpected answer|Invalid input|HTTP 500|html/);
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/skills list unread.*(HTTP 500|Unexpected answer)/));
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });
});

describe("agent step", () => {
  it("an unknown persona id shows in the custom input; emptying it stores 'custom'", async () => {
    const user = userEvent.setup();
    render(<Harness initial={{ PERSONA_NAME: "my_muse" }}>{(env) => <AgentStep {...env} {...viewProps} serviceRunning />}</Harness>);
    await openAllSections();
    // the eight personas are the only buttons; none of them is pressed for another id
    expect(screen.queryAllByRole("button", { pressed: true })).toEqual([]);
    expect(within(screen.getByRole("group", { name: "Persona" })).getAllByRole("button")).toHaveLength(8);
    const input = screen.getByLabelText("Custom persona ID");
    expect(input).toHaveValue("my_muse");
    await user.clear(input);
    expect(draft().PERSONA_NAME).toBe("custom");
    await user.click(screen.getByRole("button", { name: "Witty Aide" }));
    expect(draft().PERSONA_NAME).toBe("witty_steward");
    expect(screen.queryByLabelText("Custom persona ID")).toBeNull();
  });

  it("imports a persona file and switches to it", async () => {
    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning apiBaseUrl={BASE} />}</Harness>);
    await openAllSections();
    const file = new File(["# Pirate"], "pirate.md", { type: "text/markdown" });
    fireEvent.change(screen.getByTestId("persona-file"), { target: { files: [file] } });
    await waitFor(() => expect(draft().PERSONA_NAME).toBe("pirate"));
    expect(page.toastSuccess).toHaveBeenCalledWith("Persona imported: pirate, auto-switched");
    expect(posted).toEqual([{ path: "/api/identity/persona/import", body: "# Pirate" }]);
    await waitFor(() => expect(screen.getByRole("button", { name: "Import persona" })).toBeEnabled());
  });

  it("desktop: writes the template only to the path the save dialog returned", async () => {
    page.desktop = true;
    page.saveFileDialog.mockResolvedValueOnce(null).mockResolvedValueOnce("/home/u/Documents/p.md");
    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning apiBaseUrl={BASE} />}</Harness>);
    await openAllSections();
    const download = screen.getByRole("button", { name: "Download template" });
    fireEvent.click(download);
    await waitFor(() => expect(page.saveFileDialog).toHaveBeenCalledTimes(1));
    expect(page.saveFileDialog).toHaveBeenCalledWith({
      title: "Save persona template",
      defaultPath: "persona_template.md",
      filters: [{ name: "Markdown", extensions: ["md"] }],
    });
    expect(page.writeTextFile).not.toHaveBeenCalled();
    fireEvent.click(download);
    await waitFor(() => expect(page.writeTextFile).toHaveBeenCalledWith("/home/u/Documents/p.md", "# Persona\nname: ...\n"));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalled());
    const [text, options] = page.toastSuccess.mock.calls[0];
    expect(text).toBe("Template saved to /home/u/Documents/p.md, edit and re-import");
    expect(options.duration).toBe(8000);
    options.action.onClick();
    expect(page.showInFolder).toHaveBeenCalledWith("/home/u/Documents/p.md");
  });

  it("browser build: offers the template as a download", async () => {
    const createObjectURL = vi.fn(() => "blob:template");
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() }));
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning apiBaseUrl={BASE} />}</Harness>);
    await openAllSections();
    fireEvent.click(screen.getByRole("button", { name: "Download template" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Template downloaded, edit and re-import"));
    expect(click).toHaveBeenCalledTimes(1);
    expect(page.saveFileDialog).not.toHaveBeenCalled();
    expect(page.writeTextFile).not.toHaveBeenCalled();
  });

  it.each([
    [{ review: { deleted: 3, updated: 1, merged: 0, kept: 40, errors: 2 } }, "success", "LLM review done: 3 deleted, 1 updated, 0 merged, 40 kept, 2 errors"],
    [{ deleted: 3, updated: 1, merged: 0, kept: 40, errors: 0 }, "success", "LLM review done: 3 deleted, 1 updated, 0 merged, 40 kept"],
    [{ review: { deleted: "3" } }, "error", "The review finished, but its answer could not be read"],
  ])("memory review answer %j shows a %s toast", async (answer, kind, text) => {
    reviewAnswer = answer;
    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning apiBaseUrl={BASE} />}</Harness>);
    await openAllSections();
    fireEvent.click(screen.getByRole("button", { name: "LLM smart review" }));
    fireEvent.click(screen.getByRole("button", { name: "Start review" }));
    const toast = kind === "success" ? page.toastSuccess : page.toastError;
    await waitFor(() => expect(toast).toHaveBeenCalledWith(text));
    await waitFor(() => expect(screen.getByRole("button", { name: "LLM smart review" })).toBeEnabled());
  });

  it("persona and review buttons wait for the service", async () => {
    render(<Harness>{(env) => <AgentStep {...env} {...viewProps} serviceRunning={false} />}</Harness>);
    await openAllSections();
    for (const name of ["Import persona", "Download template", "LLM smart review"]) expect(screen.getByRole("button", { name })).toBeDisabled();
  });
});
