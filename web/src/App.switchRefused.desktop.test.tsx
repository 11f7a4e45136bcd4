// A switch of workspace the program refuses keeps everything: the page stays at the workspace it
// was at, with what the user typed in the configuration, and the refusal is told in words. What
// the page held for the workspace goes only once the program has changed the place.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { installFakeShell, QUIET_DESKTOP_ANSWERS, type FakeShell } from "./test/fakeShell";
import { handAnswered } from "./test/handAnswered";
import { endFreshApp, renderFreshApp, showRoute } from "./test/renderApp";
import { answerWorkspaceCommand, NOT_A_WORKSPACE_COMMAND, type Workspaces } from "./test/workspaceCommands";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

let shell: FakeShell;
const workspaces: Workspaces = { current: "w1", list: [] };
/** What the program answers, by command; a thrown text is its refusal. */
let refusals: Record<string, () => unknown> = {};

function command(cmd: string, payload: Record<string, unknown>): unknown {
  const refusal = refusals[cmd];
  if (refusal) return refusal();
  const answer = answerWorkspaceCommand(workspaces, cmd, payload);
  if (answer !== NOT_A_WORKSPACE_COMMAND) return answer;
  if (cmd === "workspace_read_file") return payload.relativePath === ".env" ? `AGENT_NAME=${String(payload.workspaceId)}-agent\n` : null;
  return QUIET_DESKTOP_ANSWERS[cmd] ?? null;
}

beforeAll(() => import("./App"));
beforeEach(() => {
  workspaces.current = "w1";
  workspaces.list = [
    { id: "w1", name: "One" },
    { id: "w2", name: "Two" },
  ];
  refusals = {};
  // no backend answers: the configuration is the workspace's own file
  handAnswered(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => endFreshApp(shell));

const banner = () => within(screen.getByRole("banner"));
/** The toasts shown now (one on its way out is gone). */
const toasts = () =>
  [...document.querySelectorAll<HTMLElement>("[data-sonner-toast]")].filter((element) => element.dataset.removed !== "true").map((element) => element.textContent ?? "");
const nameField = () => within(screen.getByTestId("content")).getByLabelText("Agent 名称");

/** At w1's agent step, with "typed by hand" typed over the name the file holds. */
async function typedAtW1() {
  shell = installFakeShell(command);
  await renderFreshApp();
  await screen.findByTestId("status-view");
  showRoute("#/config/agent");
  fireEvent.click(await within(screen.getByTestId("content")).findByText("认知核心"));
  await waitFor(() => expect(nameField()).toHaveValue("w1-agent"));
  fireEvent.change(nameField(), { target: { value: "typed by hand" } });
}

const openSwitcher = () => fireEvent.click(banner().getByRole("button", { name: /One ▾/ }));
const switchToW2 = () => {
  openSwitcher();
  fireEvent.click(banner().getByRole("menuitem", { name: /Two \(w2\)/ }));
};
const createThird = () => {
  openSwitcher();
  fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
  fireEvent.change(banner().getByPlaceholderText("工作区名称"), { target: { value: "third" } });
  fireEvent.click(banner().getByRole("button", { name: "创建" }));
};
const refuse = (words: string) => () => {
  throw words;
};

describe.each<{ what: string; act: () => void; refused: typeof refusals; told: [string, string] }>([
  {
    what: "a switch to a locked workspace",
    act: switchToW2,
    refused: { set_current_workspace: refuse("工作区 w2 正被另一个进程锁定") },
    told: ["未能切换到工作区 w2", "工作区 w2 正被另一个进程锁定"],
  },
  {
    what: "a switch refused with an error of the shell's",
    act: switchToW2,
    refused: {
      set_current_workspace: () => {
        throw new Error("state.json is locked by another process");
      },
    },
    told: ["未能切换到工作区 w2", "state.json is locked by another process"],
  },
  {
    what: "a switch still without an answer",
    act: switchToW2,
    refused: { set_current_workspace: () => new Promise(() => undefined) },
    told: ["切换工作区...", ""],
  },
  {
    what: "a quick creation still without an answer",
    act: createThird,
    refused: { create_workspace: () => new Promise(() => undefined) },
    told: ["", ""],
  },
  {
    what: "a switch to a workspace that vanished",
    act: switchToW2,
    refused: { set_current_workspace: refuse("工作区不存在: w2") },
    told: ["未能切换到工作区 w2", "工作区不存在: w2"],
  },
  {
    what: "a quick creation",
    act: createThird,
    refused: { create_workspace: refuse("工作区目录无法创建: 权限不足") },
    told: ["未能创建工作区「third」", "工作区目录无法创建: 权限不足"],
  },
])("$what that the program refuses", ({ act: userAct, refused, told }) => {
  it("is told in words, and the page stays as it was, typed text included", async () => {
    await typedAtW1();
    refusals = refused;
    userAct();

    // told, and nothing else: neither a draft left behind nor a switch still under way
    if (told[0]) await waitFor(() => expect(toasts()).toEqual([expect.stringContaining(told[0])]));
    else await waitFor(() => expect(banner().queryByPlaceholderText("工作区名称")).toBeDisabled());
    expect(toasts().join("")).toContain(told[1]);
    expect(banner().getByRole("button", { name: /One ▾/ })).toBeInTheDocument();
    expect(nameField()).toHaveValue("typed by hand");
    expect(workspaces.current).toBe("w1");
  });
});

describe("a quick creation the program has not answered yet", () => {
  it("is sent once however often it is asked, keeps its form and text while the pointer leaves, lets no other row be chosen, and keeps them at a refusal", async () => {
    await typedAtW1();
    let refuse: (why: string) => void = () => undefined;
    refusals = { create_workspace: () => new Promise((_resolve, reject) => (refuse = reject)) };
    createThird();
    const field = banner().getByPlaceholderText("工作区名称");
    // asked again at once, by Enter and by the button, before the page has drawn the first
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.click(banner().getByRole("button", { name: "创建" }));
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(shell.posted.filter((message) => message.cmd === "create_workspace")).toHaveLength(1));

    fireEvent.mouseLeave(field.closest(".ws-switcher")!);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(banner().getByPlaceholderText("工作区名称")).toHaveValue("third");
    fireEvent.click(banner().getByRole("menuitem", { name: /Two \(w2\)/ }));
    expect(shell.posted.filter((message) => message.cmd === "set_current_workspace")).toEqual([]);

    refuse("工作区目录无法创建: 权限不足");
    await waitFor(() => expect(toasts().join("")).toContain("工作区目录无法创建: 权限不足"));
    await waitFor(() => expect(banner().getByPlaceholderText("工作区名称")).toBeEnabled());
    expect(banner().getByPlaceholderText("工作区名称")).toHaveValue("third");
    expect(shell.posted.filter((message) => message.cmd === "create_workspace")).toHaveLength(1);
    expect(workspaces.current).toBe("w1");
    expect(nameField()).toHaveValue("typed by hand");
  });
});

describe("a quick creation not sent yet", () => {
  it("is sent once for Enter pressed twice in one moment, before the page has drawn anything of the first", async () => {
    await typedAtW1();
    refusals = { create_workspace: () => new Promise(() => undefined) };
    openSwitcher();
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
    fireEvent.change(banner().getByPlaceholderText("工作区名称"), { target: { value: "third" } });
    const field = banner().getByPlaceholderText("工作区名称");
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await waitFor(() => expect(banner().getByPlaceholderText("工作区名称")).toBeDisabled());
    await act(async () => undefined);
    expect(shell.posted.filter((message) => message.cmd === "create_workspace")).toHaveLength(1);
  });

  it("keeps its form and typed name when the pointer leaves the menu, and sends that name", async () => {
    await typedAtW1();
    openSwitcher();
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
    fireEvent.change(banner().getByPlaceholderText("工作区名称"), { target: { value: "实验室" } });
    fireEvent.mouseLeave(banner().getByPlaceholderText("工作区名称").closest(".ws-switcher")!);
    expect(banner().getByPlaceholderText("工作区名称")).toHaveValue("实验室");
    fireEvent.click(banner().getByRole("button", { name: "创建" }));
    await waitFor(() => expect(shell.posted.filter((message) => message.cmd === "create_workspace")).toHaveLength(1));
    // a workspace named in Chinese shows by its name, not by the id made of the time
    expect(await banner().findByRole("button", { name: "实验室 ▾" })).toBeInTheDocument();
    expect(banner().queryByRole("button", { name: /ws_\d+/ })).toBeNull();
  });

  it("closes with the pointer when nothing was typed", async () => {
    await typedAtW1();
    openSwitcher();
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
    fireEvent.mouseLeave(banner().getByPlaceholderText("工作区名称").closest(".ws-switcher")!);
    expect(banner().queryByPlaceholderText("工作区名称")).toBeNull();
  });
});

describe("a switch the program made", () => {
  it("that the page could not read afterwards leaves the page where it was, typed text included, and says so", async () => {
    await typedAtW1();
    let lists = 0;
    refusals = {
      list_workspaces: () => {
        if (++lists > 0) throw "state.json 无法读取";
      },
    };
    switchToW2();
    await waitFor(() => expect(toasts().some((text) => text.includes("工作区 w2 已设为当前工作区，但页面未能读取它"))).toBe(true));
    expect(toasts().some((text) => text.includes("state.json 无法读取"))).toBe(true);
    expect(banner().getByRole("button", { name: /One ▾/ })).toBeInTheDocument();
    expect(nameField()).toHaveValue("typed by hand");
  });

  it("leaves w1: only then is the draft typed there told as not saved, and w2's own is read", async () => {
    await typedAtW1();
    switchToW2();
    await banner().findByRole("button", { name: /Two ▾/ });
    await waitFor(() => expect(toasts().some((text) => text.includes("配置的修改未保存：AGENT_NAME"))).toBe(true));
    fireEvent.click(await within(screen.getByTestId("content")).findByText("认知核心"));
    await waitFor(() => expect(nameField()).toHaveValue("w2-agent"));
  });
});
