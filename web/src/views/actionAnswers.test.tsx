// An action whose answer is read (a new organisation, a new task, an added server, an imported
// agent) says in the user's language that it failed when the answer is not what it should be,
// and never shows the technical detail (which is in the log).
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import type { ReactElement } from "react";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import AgentManagerView from "./agent_manager/AgentManagerView";
import McpView from "./mcp/McpView";
import OrgEditorView from "./org_editor/OrgEditorView";
import SchedulerView from "./scheduler/SchedulerView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  onWsEvent: () => () => undefined,
}));

const BASE = "http://127.0.0.1:18900";
const props = runningViewProps(BASE);
type User = ReturnType<typeof userEvent.setup>;

interface ActionCase {
  name: string;
  render: () => ReactElement;
  /** The action's request, by method and path. */
  action: string;
  /** Answers of the view's reads (anything else answers an empty object). */
  reads: Record<string, unknown>;
  /** What a user does to take the action (`t` gives the labels in the page's language). */
  act: (user: User, t: (key: string) => string) => Promise<void>;
}

const ACTIONS: ActionCase[] = [
  {
    name: "a new blank organisation",
    render: () => <OrgEditorView {...props} />,
    action: "POST /api/orgs",
    reads: { "/api/orgs": [], "/api/orgs/templates": [] },
    act: async (user) => user.click(await screen.findByText("新建空白组织")),
  },
  {
    name: "a new scheduled task",
    render: () => <SchedulerView {...props} />,
    action: "POST /api/scheduler/tasks",
    reads: { "/api/scheduler/tasks": { tasks: [] }, "/api/scheduler/channels": { channels: [] } },
    act: async (user, t) => {
      const add = await screen.findByRole("button", { name: t("scheduler.addTask") });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByLabelText(t("scheduler.name")), "Digest");
      await user.selectOptions(screen.getByLabelText(t("scheduler.taskType")), "task");
      await user.selectOptions(screen.getByLabelText(t("scheduler.triggerType")), "daily");
      await user.type(screen.getByLabelText(t("scheduler.prompt")), "Sum up the day");
      const [submit] = screen.getAllByRole("button", { name: t("scheduler.addTask") }).filter((button) => button.getAttribute("type") === "submit");
      await user.click(submit);
    },
  },
  {
    name: "an added MCP server",
    render: () => <McpView {...props} />,
    action: "POST /api/mcp/servers/add",
    reads: { "/api/mcp/servers": { servers: [] } },
    act: async (user, t) => {
      const add = await screen.findByRole("button", { name: t("mcp.addServer") });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByPlaceholderText(t("mcp.serverNamePlaceholder")), "files");
      await user.type(screen.getByPlaceholderText(t("mcp.commandPlaceholder")), "npx");
      await user.click(screen.getByRole("button", { name: t("mcp.add") }));
    },
  },
  {
    name: "an imported agent",
    render: () => <AgentManagerView {...props} />,
    action: "POST /api/agents/package/import",
    reads: { "/api/agents/profiles": { profiles: [] }, "/api/agents/categories": { categories: [] } },
    act: async () => {
      const input = await screen.findByTestId("agent-import-input");
      fireEvent.change(input, { target: { files: [new File(["{}"], "coder.json", { type: "application/json" })] } });
    },
  },
];

const WRONG_ANSWERS = [
  ["a list", () => HttpResponse.json(["x"])],
  ["an HTML page", () => new HttpResponse("<!doctype html><p>proxy</p>", { headers: { "Content-Type": "text/html" } })],
] as const;

const WORDS = {
  en: "The service's answer could not be read: check whether the change went through before trying again.",
  zh: "服务返回的内容无法识别：请先确认操作是否已生效，再决定是否重试。",
};

let current: ActionCase;
let answer: () => Response;
let actions = 0;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const path = new URL(request.url).pathname;
    if (`${request.method} ${path}` === current.action) {
      actions += 1;
      return answer();
    }
    return HttpResponse.json((current.reads[path] ?? {}) as never);
  }),
);

beforeEach(() => {
  actions = 0;
  vi.mocked(toastError).mockClear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.stubGlobal("WebSocket", class {
    close() {}
    addEventListener() {}
    removeEventListener() {}
  });
});

/** Everything the user was told: the page's text and the error toasts. */
const told = () => [document.body.textContent ?? "", ...vi.mocked(toastError).mock.calls.map(([text]) => text)].join("\n");

const cases = ACTIONS.flatMap((action) =>
  WRONG_ANSWERS.flatMap(([kind, wrong]) => (["en", "zh"] as const).map((language) => ({ ...action, kind, wrong, language }))),
);

describe("an action whose answer cannot be read", () => {
  it.each(cases)("$name, answered with $kind ($language): says it failed in the user's words", async (action) => {
    const i18n = initI18n(action.language);
    await i18n.changeLanguage(action.language);
    current = action;
    answer = action.wrong;
    const user = userEvent.setup();
    render(action.render());
    await action.act(user, (key) => i18n.t(key));
    await waitFor(() => expect(actions).toBe(1));
    await waitFor(() => expect(told()).toContain(WORDS[action.language]));
    expect(told()).not.toMatch(/Unexpected answer|Invalid input|HTML instead of JSON/);
  });
});
