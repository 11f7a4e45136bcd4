import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { toast } from "sonner";
import { installCommands, removeCommands, type CommandShell, type CommandTable } from "../../test/commandTable";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ConfigStep } from "../../services/routes";
import type { RestartPhase } from "../../config/restartService";
import type { WizardViewProps } from "./WizardView";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
let backendUp = false;
const WEB = "http://localhost:3000";
const webPosts: unknown[] = [];
serveDuringTests(
  http.get(`${LOCAL}/api/health`, () => (backendUp ? HttpResponse.json({ status: "ok" }) : HttpResponse.error())),
  http.get(`${WEB}/api/config/env`, () => HttpResponse.json({ env: { AGENT_NAME: "Remote" } })),
  http.post(`${WEB}/api/config/env`, async ({ request }) => {
    webPosts.push(await request.json());
    return HttpResponse.json({});
  }),
);

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
  backendUp = false;
  toast.dismiss();
});

async function renderWizard(step: ConfigStep, commands: CommandTable = {}) {
  desktop = installCommands({
    workspace_read_file: () => "# Zelmorvin\nTELEGRAM_PROXY=\nAGENT_NAME=Morvin\n",
    workspace_update_env: () => null,
    zelmorvin_ensure_channel_deps: () => JSON.stringify({ ok: true, channels: [], installed: [] }),
    ...commands,
  });
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { default: WizardView } = await import("./WizardView");
  const { PageToaster } = await import("../../platform/toast");
  const props = {
    step,
    apiBaseUrl: LOCAL,
    httpApiBase: LOCAL,
    serviceRunning: false,
    shouldUseHttpApi: false,
    dataMode: "local",
    currentWorkspaceId: "w1",
    workspaces: [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }],
    venvDir: "/r/venv",
    platformInfo: { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/r" },
    visible: true,
    setBackendVersion: vi.fn(),
    refreshStatus: vi.fn(async () => undefined),
    waitForServiceDown: vi.fn(async () => true),
  } as unknown as WizardViewProps;
  render(
    <>
      <WizardView {...props} />
      <PageToaster />
    </>,
  );
  await waitFor(() => expect(desktop!.calls("workspace_read_file")).toHaveLength(1));
  return props;
}

const updates = () => desktop!.calls("workspace_update_env").map((c) => c.payload);

describe("configuration wizard footer", () => {
  it("saves the tools step's keys, writing the switched-on defaults the .env lacked", async () => {
    await renderWizard("tools");
    await userEvent.click(screen.getByRole("button", { name: "保存配置" }));
    await screen.findByText("已保存工具与技能配置");
    expect(updates()).toEqual([
      {
        workspaceId: "w1",
        entries: [
          { key: "MCP_ENABLED", value: "true" },
          { key: "DESKTOP_ENABLED", value: "true" },
        ],
      },
    ]);
  });

  it("saves the channel step by deleting a blank key and leaves keys the draft lacks alone", async () => {
    await renderWizard("im");
    await userEvent.click(screen.getByRole("button", { name: "保存配置" }));
    await screen.findByText("已保存 IM 配置");
    expect(updates()).toEqual([{ workspaceId: "w1", entries: [{ key: "TELEGRAM_PROXY", value: "" }] }]);
  });

  it("shows a failed save as an error and restarts nothing", async () => {
    await renderWizard("tools", {
      workspace_update_env: () => {
        throw new Error("write .env failed: disk full");
      },
    });
    await userEvent.click(screen.getByRole("button", { name: "应用并重启" }));
    await screen.findByText("配置未保存：write .env failed: disk full");
    expect(screen.queryByTestId("restart-overlay")).toBeNull();
    expect(desktop!.calls("zelmorvin_ensure_channel_deps")).toHaveLength(0);
    await userEvent.click(screen.getByRole("button", { name: "保存配置" }));
    expect(await screen.findAllByText("配置未保存：write .env failed: disk full")).toHaveLength(2);
    expect(screen.queryByText("已保存工具与技能配置")).toBeNull();
  });

  it("applies with the backend down: saves, shows the not-running phase, then its note; no stop or start", async () => {
    await renderWizard("agent");
    await userEvent.click(screen.getByRole("button", { name: "应用并重启" }));
    const overlay = await screen.findByTestId("restart-overlay");
    await waitFor(() => expect(overlay).toHaveAttribute("data-phase", "notRunning"));
    await screen.findByText("服务未运行，配置已保存（下次启动时生效）", { selector: "[data-sonner-toast] *" });
    expect(screen.queryByTestId("restart-overlay")).toBeNull();
    expect(updates()).toEqual([{ workspaceId: "w1", entries: [{ key: "AGENT_NAME", value: "Morvin" }] }]);
    expect(desktop!.calls().map((c) => c.cmd)).not.toContain("zelmorvin_service_stop");
    expect(desktop!.calls().map((c) => c.cmd)).not.toContain("zelmorvin_service_start");
  });

  // a switch of workspace or server drops the save; the view is remounted at the new place
  it.each(["保存配置", "应用并重启"])("says that a save dropped by a switch was not made (%s)", async (button) => {
    const { initI18n } = await import("../../i18n");
    initI18n("zh");
    const { WizardFooter } = await import("./WizardFooter");
    const { EnvReadDropped } = await import("../../config/useEnvManager");
    const dismiss = vi.spyOn(toast, "dismiss");
    const shownError = vi.spyOn(toast, "error");
    const setPhase = vi.fn<(phase: RestartPhase | null) => void>();
    const restartService = vi.fn(async () => undefined);
    render(
      <WizardFooter
        keys={["AGENT_NAME"]}
        savedKey="config.agentSaved"
        draftOwner="w1"
        saveEnvKeys={() => Promise.reject(new EnvReadDropped())}
        restartService={restartService}
        phase={null}
        setPhase={setPhase}
      />,
    );
    await userEvent.click(screen.getByRole("button", { name: button }));
    // Save ends by dismissing its loading toast; Apply by putting the restart phase back
    await waitFor(() => (button === "保存配置" ? expect(dismiss).toHaveBeenCalled() : expect(setPhase).toHaveBeenLastCalledWith(null)));
    expect(shownError).toHaveBeenCalledWith("更改未执行：写入前页面已切换到其他服务或工作区。", expect.anything());
    expect(restartService).not.toHaveBeenCalled();
  });

  it("has no footer on the endpoint step", async () => {
    await renderWizard("llm");
    expect(screen.getByTestId("wizard")).toHaveAttribute("data-step", "llm");
    expect(screen.queryByTestId("wizard-footer")).toBeNull();
  });
});

describe("configuration wizard in the browser build", () => {
  it("edits and saves the remote backend's configuration without a local workspace", async () => {
    const { initI18n } = await import("../../i18n");
    initI18n("zh");
    const { default: WizardView } = await import("./WizardView");
    const { PageToaster } = await import("../../platform/toast");
    const props = {
      step: "agent",
      apiBaseUrl: "",
      httpApiBase: WEB,
      shouldUseHttpApi: true,
      dataMode: "remote",
      currentWorkspaceId: null,
      workspaces: [],
      venvDir: "",
      platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" },
    } as unknown as WizardViewProps;
    render(
      <>
        <WizardView {...props} />
        <PageToaster />
      </>,
    );
    // the step's fields and Save show once the backend's .env was read
    const save = await screen.findByRole("button", { name: "保存配置" });
    await waitFor(() => expect(save).toBeEnabled());
    await userEvent.click(save);
    await screen.findByText("已保存灵魂与意志配置");
    expect(webPosts).toEqual([{ entries: { AGENT_NAME: "Remote" }, delete_keys: [] }]);
  });
});
