// A .env answer whose `env` is missing, null or no object is a failed read, never an empty .env:
// every editor that reads the .env shows the failure and offers no Save, and nothing is written.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse, type JsonBodyType } from "msw";
import type { ReactElement } from "react";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { createWorkspaceFileAccess } from "../config/workspaceFileAccess";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import SkillsView from "./skills/SkillsView";
import WizardView, { type WizardViewProps } from "./wizard/WizardView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  toastLoading: () => "loading",
  toastDismiss: () => undefined,
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";

const SHAPES: [string, JsonBodyType][] = [
  ["without env", { AGENT_NAME: "Morvin" }],
  ["with env null", { env: null }],
  ["with env a text", { env: "AGENT_NAME=Morvin" }],
  ["with env a list", { env: ["AGENT_NAME=Morvin"] }],
  ["with env a number", { env: 1 }],
];

let envAnswer: JsonBodyType = {};
let writes: string[] = [];

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const path = new URL(request.url).pathname;
    if (request.method !== "GET") {
      writes.push(`${request.method} ${path}`);
      return HttpResponse.json({ status: "ok" });
    }
    if (path === "/api/config/env") return HttpResponse.json(envAnswer);
    if (path === "/api/config/endpoints") return HttpResponse.json({ endpoints: [{ name: "main", provider: "openai", model: "m", base_url: "https://api.example/v1", api_key_env: "MAIN_KEY" }] });
    if (path === "/api/skills") return HttpResponse.json({ skills: [{ skill_id: "mail", name: "mail", path: "/s/mail/SKILL.md", config: [{ key: "MAIL_HOST", label: "Host", required: true }] }] });
    if (path === "/api/config/disabled-views") return HttpResponse.json({ disabled_views: [] });
    if (path === "/api/mcp/servers") return HttpResponse.json({ servers: [] });
    return HttpResponse.json({});
  }),
);

const props = runningViewProps(BASE, { platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" } });
const files = createWorkspaceFileAccess(() => ({ shouldUseHttpApi: true, httpApiBase: BASE, dataMode: "remote", currentWorkspaceId: null }));
const wizard = (step: string) => <WizardView {...({ ...props, ...files, step } as unknown as WizardViewProps)} />;

interface EditorCase {
  name: string;
  render: () => ReactElement;
  /** What a user does to reach the editor of the .env's values. */
  open?: () => Promise<void>;
  /** The editor shows the read's failure. */
  failed: () => Promise<void>;
  /** The controls that would save; none may be there enabled. */
  saves: RegExp;
}

const stepCase = (step: string): EditorCase => ({
  name: `the ${step} configuration step`,
  render: () => wizard(step),
  failed: async () => void (await screen.findByRole("alert")),
  saves: /^(Save Config|Apply & Restart)$/,
});

const EDITORS: EditorCase[] = [
  stepCase("im"),
  stepCase("tools"),
  stepCase("agent"),
  stepCase("advanced"),
  {
    name: "a skill's configuration",
    render: () => <SkillsView {...props} />,
    open: async () => void fireEvent.click(within(await screen.findByTestId("skill-card-mail")).getByRole("button", { name: "Configure" })),
    failed: async () => void (await within(screen.getByTestId("skill-card-mail")).findByRole("alert")),
    saves: /^Save config to \.env$/,
  },
  {
    name: "an endpoint's edit, which shows its key",
    render: () => wizard("llm"),
    open: async () => void fireEvent.click(await screen.findByRole("button", { name: "Edit" })),
    failed: async () => {
      await waitFor(() => expect(toastError).toHaveBeenCalledWith("Could not load", { description: "The service's answer could not be read. Please retry in a moment." }));
      expect(screen.queryByTestId("edit-endpoint-dialog")).toBeNull();
    },
    saves: /^Save$/,
  },
];

beforeEach(() => {
  writes = [];
  vi.mocked(toastError).mockClear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

const cases = EDITORS.flatMap((editor) => SHAPES.map(([shape, answer]) => ({ ...editor, shape, answer })));

describe("a .env answer of another shape", () => {
  it.each(cases)("$name, $shape: shows the failure, offers no Save and writes nothing", async (editor) => {
    envAnswer = editor.answer;
    const user = userEvent.setup();
    render(editor.render());
    await editor.open?.();
    await editor.failed();
    for (const save of screen.queryAllByRole("button", { name: editor.saves })) {
      expect(save).toBeDisabled();
      fireEvent.click(save);
    }
    await user.keyboard("{Control>}s{/Control}");
    expect(writes).toEqual([]);
  });
});
