import { afterEach, describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installCommands, removeCommands, type CommandTable } from "../test/commandTable";

afterEach(() => removeCommands());

async function renderPanel(commands: CommandTable, language = "zh") {
  const shell = installCommands(commands);
  const { changeLanguage, initI18n } = await import("../i18n");
  initI18n(language);
  await changeLanguage(language);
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

  it.each([
    ["zh", "更新注册", "可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件。"],
    ["en", "Update", "You can untick “Add to PATH” and register again: your shell profiles are then left as they are."],
  ])("names the way on in %s when a shell profile is refused", async (language, register, wayOn) => {
    await renderPanel(
      {
        get_cli_status: () => ({ registeredCommands: ["zv"], inPath: false, binDir: "/r/bin" }),
        register_cli: () => {
          throw new Error("写入 /h/.bashrc 失败: refusing to replace a file that has other names (hard links)（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）");
        },
      },
      language,
    );
    await userEvent.click(await screen.findByRole("button", { name: register }));
    const status = await screen.findByRole("status");
    expect(status).toHaveTextContent("写入 /h/.bashrc 失败: refusing to replace a file that has other names (hard links)");
    expect(status).toHaveTextContent(wayOn);
    expect(status.textContent!.match(/可取消勾选/g)?.length ?? 0).toBe(language === "zh" ? 1 : 0);
  });

  it.each([
    ["zh", "新终端中的 zv 运行的是另一个数据目录的命令：/other（/other/bin/zv）", "新终端中的 zelmorvin 运行的是另一个同名程序：/usr/local/bin/zelmorvin"],
    ["en", "A new terminal runs zv from another data root: /other (/other/bin/zv)", "A new terminal runs another program named zelmorvin: /usr/local/bin/zelmorvin"],
  ])("says in %s which command a new terminal runs where it is not this root's", async (language, otherRoot, otherProgram) => {
    await renderPanel(
      {
        get_cli_status: () => ({
          registeredCommands: ["zelmorvin", "zv"],
          inPath: true,
          binDir: "/r/bin",
          runsElsewhere: [
            { command: "zv", path: "/other/bin/zv", root: "/other" },
            { command: "zelmorvin", path: "/usr/local/bin/zelmorvin", root: null },
          ],
        }),
      },
      language,
    );
    const lines = await screen.findAllByTestId("cli-runs-elsewhere");
    expect(lines.map((line) => line.textContent)).toEqual([otherRoot, otherProgram]);
  });

  it("says nothing of other commands where the answer names none, or names them oddly", async () => {
    await renderPanel({
      get_cli_status: () => ({ registeredCommands: ["zv"], inPath: true, binDir: "/r/bin", runsElsewhere: "no" }),
    });
    expect(await screen.findByTestId("cli-registered")).toHaveTextContent("/r/bin");
    expect(screen.queryByTestId("cli-runs-elsewhere")).toBeNull();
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
