// Texts the page writes itself follow the user's language: each place is shown in English and
// in Chinese, and neither shows words of the other language.
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { changeLanguage, i18n, initI18n } from "./index";
import { ErrorBoundary } from "../boot/ErrorBoundary";
import { DoneStep } from "../views/onboarding/DoneStep";
import { ServerManager } from "../auth/ServerManager";
import { onboardingStore } from "../onboarding/onboardingState";
import { runSetup, type SetupInputs } from "../onboarding/setupRun";
import { readEndpointFile } from "../config/endpointFileOps";
import type { SetupTask } from "../onboarding/setupTasks";
import { normalizeEndpoint } from "../api/endpointFile";

type Language = "en" | "zh";

const CJK = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;
// words that stand in either language: names, protocols, file names
const SHARED_WORDS = new Set(["zelmorvin", "http", "https", "llm", "api", "json", "data", "endpoints"]);

/** What shows of the other language: CJK characters in English, English words in Chinese. */
function foreign(text: string, language: Language): string[] {
  if (language === "en") return [...text].filter((char) => CJK.test(char));
  return (text.match(/[A-Za-z]{3,}/g) ?? []).filter((word) => !SHARED_WORDS.has(word.toLowerCase()));
}

function Broken(): never {
  throw new Error("render failed");
}

function lastTask(status: SetupTask["status"]): SetupTask[] {
  return [{ id: "service-start", label: "启动后端服务", status }];
}

interface SetupScene {
  inputs?: Partial<SetupInputs>;
  /** The workspaces the data root lists. */
  listed?: string[];
  /** Without one, no Python is found, the service rows are skipped and the endpoints go to the file. */
  backend?: boolean;
}

/** The onboarding's setup run with every command answering; returns its progress lines and rows. */
async function runScene({ inputs, listed = ["default"], backend = true }: SetupScene) {
  const lines: string[] = [];
  let tasks: SetupTask[] = [];
  const answers: Record<string, unknown> = {
    list_workspaces: listed.map((id) => ({ id, name: id, path: `/r/workspaces/${id}`, isCurrent: true })),
    check_backend_availability: { bundled: backend, venvReady: false },
    detect_python: [],
    workspace_read_file: "{}",
  };
  await runSetup(
    {
      lists: { endpoints: [], compiler_endpoints: [], stt_endpoints: [] },
      envDraft: {},
      channelKeys: [],
      options: { registerFull: false, registerShort: false, addToPath: false, autostart: false },
      currentWorkspaceId: "default",
      createdWorkspaceId: null,
      workspaceCount: 1,
      venvDir: "/r/venv",
      httpApiBase: "http://127.0.0.1:18900",
      ...inputs,
    },
    {
      t: (key, options) => i18n.t(key, options),
      invoke: async (cmd) => {
        if (cmd === "start_onboarding_log") throw new Error("no log file in this test");
        return answers[cmd] ?? null;
      },
      probe: async () => (backend ? {} : null),
      postForAnswer: async () => ({}),
      sleep: async () => undefined,
      now: () => new Date(2026, 0, 2, 3, 4, 5),
      setTasks: (next) => {
        tasks = next;
      },
      addLine: (line) => lines.push(line),
      onWorkspaceChosen: () => undefined,
      onServiceUp: () => undefined,
      onAutostartEnabled: () => undefined,
    },
  );
  return { lines, task: (id: string) => tasks.find((task) => task.id === id) };
}

/** The workspace line of the run's log: the one after "preparing the workspace". */
async function workspaceLine(inputs: Partial<SetupInputs>, listed = ["default"]): Promise<string> {
  const { lines } = await runScene({ inputs, listed });
  return lines[lines.indexOf(i18n.t("onboarding.progress.creatingWorkspace")) + 1];
}

const MAIN_ENDPOINT = normalizeEndpoint(
  { name: "main", base_url: "https://api.example.com/v1", model: "gpt-4o", api_key_env: "OPENAI_API_KEY" },
  "endpoints",
);

/** The server manager's test of an address whose request fails with `failure` (or is answered with it); the text it shows. */
async function serverTestFailure(failure: Error | Response): Promise<string> {
  vi.stubGlobal("fetch", vi.fn(async () => (failure instanceof Response ? failure : Promise.reject(failure))));
  render(<ServerManager activeServerId={null} onConnect={() => undefined} />);
  fireEvent.change(screen.getByPlaceholderText("192.168.1.100:18900"), { target: { value: "10.0.0.9:18900" } });
  fireEvent.click(screen.getByRole("button", { name: i18n.t("server.testBtn") }));
  return (await screen.findByRole("alert")).textContent ?? "";
}

interface Place {
  name: string;
  /** Shows the place in the current language and returns the text it shows. */
  show: () => Promise<string>;
  /** What the text must say, by key of the current language. */
  says?: string;
}

const PLACES: Place[] = [
  {
    name: "the server manager's failed connection test (no answer)",
    show: () => serverTestFailure(new TypeError("Failed to fetch")),
    says: "server.testUnreachable",
  },
  {
    name: "the server manager's failed connection test (time-out)",
    show: () => serverTestFailure(new DOMException("signal timed out", "TimeoutError")),
    says: "server.testTimeout",
  },
  {
    name: "the server manager's failed connection test (an error status without words)",
    show: () => serverTestFailure(new Response("<html><h1>502 Bad Gateway</h1></html>", { status: 502 })),
    says: "server.testErrorAnswer",
  },
  {
    name: "a view's recovery card",
    show: async () => {
      render(
        <ErrorBoundary view="status">
          <Broken />
        </ErrorBoundary>,
      );
      return screen.getByRole("alert").textContent?.replace(/Error: render failed[\s\S]*$/, "") ?? "";
    },
    says: "shell.recovery.title",
  },
  {
    name: "a shell part's recovery card",
    show: async () => {
      render(
        <ErrorBoundary part="sidebar">
          <Broken />
        </ErrorBoundary>,
      );
      const card = screen.getByRole("alert");
      return [card.querySelector("strong"), card.querySelector("summary"), ...card.querySelectorAll("button")]
        .map((element) => element?.textContent ?? "")
        .join(" ");
    },
    says: "shell.recovery.retry",
  },
  {
    name: "the onboarding's closing page while Retry runs",
    show: async () => {
      const state = { ...onboardingStore.get(), running: true, hadErrors: false, tasks: lastTask("running") };
      render(<DoneStep state={state} onEnter={() => undefined} onRetry={() => undefined} />);
      const text = screen.getByRole("heading").textContent + " " + screen.getByRole("heading").nextSibling?.textContent;
      expect(text).not.toContain(i18n.t("onboarding.done.title"));
      expect(text).not.toContain(i18n.t("onboarding.done.desc"));
      return text;
    },
    says: "onboarding.done.retryingTitle",
  },
  {
    name: "the setup log's line for a workspace this onboarding created",
    show: () => workspaceLine({ createdWorkspaceId: "default" }),
    says: "onboarding.progress.workspaceCreated",
  },
  {
    name: "the setup log's line for a workspace the run creates",
    show: () => workspaceLine({ currentWorkspaceId: null, workspaceCount: 0 }, []),
    says: "onboarding.progress.workspaceCreated",
  },
  {
    name: "the setup log's line for a workspace that was there before",
    show: () => workspaceLine({ createdWorkspaceId: null }),
    says: "onboarding.progress.workspaceExists",
  },
  {
    name: "the setup rows a run without a backend skips",
    show: async () => (await runScene({ backend: false })).task("service-start")?.detail ?? "",
    says: "onboarding.progress.skippedNoBackend",
  },
  {
    name: "the setup run's note that it writes the endpoints to their file",
    show: async () => {
      const scene = await runScene({ backend: false, inputs: { lists: { endpoints: [MAIN_ENDPOINT], compiler_endpoints: [], stt_endpoints: [] } } });
      const marker = scene.task("llm-config")?.detail?.replace(/^\d+ 个端点/, "") ?? "";
      return `${scene.lines.find((line) => line.startsWith("⚠ HTTP")) ?? ""} ${marker}`;
    },
    says: "onboarding.progress.writingFileDirectly",
  },
  {
    name: "an endpoint change that could not read the endpoint file",
    show: async () => {
      const files = { readWorkspaceFile: async () => Promise.reject(new Error("denied")), writeWorkspaceFile: async () => undefined };
      return readEndpointFile(files).then(
        () => "",
        (error: Error) => error.message.replace("denied", ""),
      );
    },
  },
];

beforeAll(() => {
  initI18n("en");
});

afterEach(async () => {
  cleanup();
  vi.unstubAllGlobals();
  await changeLanguage("en");
});

describe.each<Language>(["en", "zh"])("in %s", (language) => {
  it.each(PLACES)("$name speaks only the user's language", async ({ show, says }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(() => changeLanguage(language));
    const text = await show();
    expect(text.trim()).not.toBe("");
    if (says) expect(text).toContain(i18n.t(says));
    expect(foreign(text, language)).toEqual([]);
  });
});
