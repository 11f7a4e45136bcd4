// An action the user takes says in the user's language that it failed when its request never
// reaches the service (a refused connection, a dropped network) and, when its answer is read (a
// new organisation, a new task, an added server, an imported agent), when the answer is not what
// it should be; it never shows the technical detail or the transport's own English (both are in
// the log).
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { serveDuringTests } from "../test/serveDuringTests";
import { BASE, WRITES, type WriteRow } from "../test/writeInventory";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  toastInfo: vi.fn(),
  onWsEvent: () => () => undefined,
}));

/** The actions of the page's write inventory told here, and whether each reads its answer (else any answer that came is a success). */
const READS_ANSWER: Record<string, boolean> = {
  "a new blank organisation": true,
  "a new scheduled task": true,
  "an added MCP server": true,
  "an agent imported": true,
  "a task run now": true,
  "a task deleted": true,
  "an MCP server connected": true,
  "memories deleted together": false,
  "an agent deleted": false,
  "a bot deleted": false,
};
const ACTIONS = WRITES.filter((row): row is WriteRow & Required<Pick<WriteRow, "start">> => row.name in READS_ANSWER && !!row.start);

/** What the action's request gets in place of its answer, and what the user is told then. */
const FAILURES = [
  {
    kind: "no answer at all",
    wrong: () => HttpResponse.error(),
    words: { en: "The service could not be reached. Check that it is running, then retry.", zh: "无法连接到服务，请确认服务正在运行后重试。" },
  },
  ...([
    ["a list", () => HttpResponse.json(["x"])],
    ["an HTML page", () => new HttpResponse("<!doctype html><p>proxy</p>", { headers: { "Content-Type": "text/html" } })],
  ] as const).map(([kind, wrong]) => ({
    kind,
    wrong,
    readOnly: true,
    words: {
      en: "The service's answer could not be read: check whether the change went through before trying again.",
      zh: "服务返回的内容无法识别：请先确认操作是否已生效，再决定是否重试。",
    },
  })),
];

let current: { pattern: string; reads: Record<string, unknown> };
let answer: () => Response;
let actions = 0;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const path = new URL(request.url).pathname;
    if (`${request.method} ${path}` === current.pattern) {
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

/** Everything the user was told: the page's text and the error toasts with their descriptions. */
const told = () =>
  [document.body.textContent ?? "", ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`)].join("\n");

const cases = ACTIONS.flatMap((action) =>
  FAILURES.filter((failure) => READS_ANSWER[action.name] || !("readOnly" in failure)).flatMap((failure) =>
    (["en", "zh"] as const).map((language) => ({ ...failure, name: action.name, action, language })),
  ),
);

describe("an action whose request fails or whose answer cannot be read", () => {
  it.each(cases)("$name, answered with $kind ($language): says it failed in the user's words", async ({ action, language, wrong, words }) => {
    const i18n = initI18n(language);
    await i18n.changeLanguage(language);
    current = { pattern: action.request, reads: action.start.reads ?? {} };
    answer = wrong;
    const user = userEvent.setup();
    render(action.start.render());
    await action.start.act(user, (key, options) => i18n.t(key, options ?? {}));
    await waitFor(() => expect(actions).toBe(1));
    await waitFor(() => expect(told()).toContain(words[language]));
    expect(told()).not.toMatch(/Unexpected answer|Invalid input|HTML instead of JSON|Failed to fetch|NetworkError|TypeError/);
  });
});
