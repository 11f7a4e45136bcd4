import { afterEach, describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installCommands, removeCommands, type CommandTable } from "../test/commandTable";

afterEach(() => removeCommands());

async function renderPanel(commands: CommandTable) {
  const shell = installCommands(commands);
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  const { CliPanel } = await import("./CliPanel");
  render(<CliPanel />);
  return shell;
}

describe("command-line panel", () => {
  it("with both names unticked asks for one without calling the shell", async () => {
    const shell = await renderPanel({ get_cli_status: () => ({ registeredCommands: [], inPath: false, binDir: "/r/bin" }) });
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "zelmorvin" })).not.toBeChecked());
    await userEvent.click(screen.getByRole("button", { name: "注册命令" }));
    expect(screen.getByRole("status")).toHaveTextContent("请至少选择一个命令名称");
    expect(shell.calls("register_cli")).toEqual([]);
  });

  it("registers the ticked names, then reads the state again", async () => {
    let registered: string[] = [];
    const shell = await renderPanel({
      get_cli_status: () => ({ registeredCommands: registered, inPath: registered.length > 0, binDir: "/r/bin" }),
      register_cli: (payload) => {
        registered = payload.commands as string[];
        return `CLI 命令已注册: ${registered.join(", ")} (已添加到 PATH)`;
      },
    });
    await waitFor(() => expect(shell.calls("get_cli_status")).toHaveLength(1));
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "zv" })).not.toBeChecked());
    await userEvent.click(screen.getByRole("checkbox", { name: "zv" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "添加到 PATH" }));
    expect(screen.getByRole("checkbox", { name: "zv" })).toBeChecked();
    await userEvent.click(screen.getByRole("checkbox", { name: "zelmorvin" }));
    await userEvent.click(screen.getByRole("button", { name: "注册命令" }));
    expect(await screen.findByRole("status")).toHaveTextContent("✓ CLI 命令已注册: zelmorvin, zv (已添加到 PATH)");
    expect(shell.calls("register_cli")[0].payload).toEqual({ commands: ["zelmorvin", "zv"], addToPath: true });
    expect(await screen.findByTestId("cli-registered")).toHaveTextContent("/r/bin");
    expect(screen.getByRole("button", { name: "更新注册" })).toBeInTheDocument();
  });

  it("shows a failed unregister in its own box", async () => {
    await renderPanel({
      get_cli_status: () => ({ registeredCommands: ["zv"], inPath: true, binDir: "/r/bin" }),
      unregister_cli: () => {
        throw new Error("未找到 CLI 配置");
      },
    });
    await userEvent.click(await screen.findByRole("button", { name: "全部注销" }));
    expect(await screen.findByRole("status")).toHaveTextContent("✗ 注销失败： 未找到 CLI 配置");
  });
});
