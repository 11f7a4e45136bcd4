// The desktop top bar's connection buttons: each does what its label says.
import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { installCommands, removeCommands } from "../../test/commandTable";
import type { DataMode } from "../../api/types";

afterEach(() => removeCommands());

async function showTopBar(dataMode: DataMode, serviceRunning: boolean) {
  installCommands({});
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { TopBar } = await import("./TopBar");
  render(
    <TopBar
      narrow={false}
      onOpenMenu={vi.fn()}
      activeServerName={null}
      onOpenServerManager={vi.fn()}
      workspaces={[]}
      currentWorkspaceId={null}
      onSwitchWorkspace={vi.fn()}
      onQuickCreateWorkspace={vi.fn(async () => true)}
      serviceRunning={serviceRunning}
      servedBy={null}
      apiBaseUrl={dataMode === "remote" ? "http://remote.test:18900" : "http://127.0.0.1:18900"}
      endpointCount={0}
      dataMode={dataMode}
      onLogout={vi.fn()}
      onDisconnect={vi.fn()}
      onConnect={vi.fn()}
      onStart={vi.fn()}
      onRestart={vi.fn()}
      onRefresh={vi.fn()}
    />,
  );
  return ["断开连接", "连接服务", "启动服务"].filter((name) => screen.queryByRole("button", { name }));
}

describe("the desktop top bar", () => {
  // Disconnect leaves a remote backend; the local one runs on until it is stopped, so it offers none.
  it.each<[DataMode, boolean, string[]]>([
    ["local", true, []],
    ["local", false, ["连接服务", "启动服务"]],
    ["remote", true, ["断开连接"]],
    ["remote", false, ["断开连接", "连接服务", "启动服务"]],
  ])("with the %s backend (running: %s) offers %j", async (mode, running, offered) => {
    expect(await showTopBar(mode, running)).toEqual(offered);
  });
});
