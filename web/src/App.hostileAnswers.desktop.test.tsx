// Every view, opened in the desktop shell with a running backend whose every answer has a
// wrong shape: each view ends showing its content or its own error, and the shell stays.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { RECOVERY_CARDS, renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const LOCAL = "http://127.0.0.1:18900";

const SHAPES: [string, () => Response][] = [
  ["an object for everything", () => HttpResponse.json({})],
  ["a list for everything", () => HttpResponse.json([])],
  ["null", () => HttpResponse.json(null)],
  ["a bare string", () => HttpResponse.json("x")],
  [
    "a 500 with an HTML page",
    () => new HttpResponse("<html><body><h1>Internal Server Error</h1></body></html>", { status: 500, headers: { "Content-Type": "text/html" } }),
  ],
  ["cut-off JSON", () => new HttpResponse('{"items": [{"id": "a", "name": "', { headers: { "Content-Type": "application/json" } })],
  ["an empty body", () => new HttpResponse("", { status: 200 })],
];

let rotation = 0;
const LIST_FOR_EVERYTHING = SHAPES[1][1];
const ROTATING = () => SHAPES[rotation++ % SHAPES.length][1]();
const WRONG_SHAPES: [string, () => Response][] = [...SHAPES, ["a different wrong shape for each request", ROTATING]];

let wrongAnswer: () => Response = WRONG_SHAPES[0][1];
let inFlight = 0;
let started = 0;
const server = setupServer(
  http.get(`${LOCAL}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5", pid: 42 })),
  http.get(`${LOCAL}/api/config/agent-mode`, () => HttpResponse.json({ multi_agent_enabled: true })),
  http.all("*", () => wrongAnswer()),
);
server.events.on("request:start", () => {
  inFlight += 1;
  started += 1;
});
server.events.on("request:end", () => {
  inFlight -= 1;
});

let shell: FakeShell;

serveAppTests(server);
afterEach(() => {
  shell.uninstall();
  window.location.hash = "";
});

const WRONG_RESULTS: unknown[] = [{}, [], null, "x", 42];
let wrongResults = false;
let resultTurn = 0;

async function startDesktop() {
  shell = installFakeShell((cmd) => {
    if (cmd in SETTLED_DESKTOP_ANSWERS) return SETTLED_DESKTOP_ANSWERS[cmd];
    return wrongResults ? WRONG_RESULTS[resultTurn++ % WRONG_RESULTS.length] : null;
  });
  await renderFreshApp();
  await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
}

/** Waits until the page has no request open and a round of effects started no new one. */
async function settle() {
  for (;;) {
    const before = started;
    for (let round = 0; round < 5; round += 1) await act(async () => undefined);
    await waitFor(() => expect(inFlight).toBe(0));
    for (let round = 0; round < 5; round += 1) await act(async () => undefined);
    if (started === before) return;
  }
}

const PLACES = [
  "#/chat",
  "#/im",
  "#/skills",
  "#/mcp",
  "#/scheduler",
  "#/memory",
  "#/status",
  "#/token-stats",
  "#/identity",
  "#/dashboard",
  "#/org-editor",
  "#/agent-manager",
  "#/agent-store",
  "#/skill-store",
  "#/security",
  "#/docs",
  "#/config/llm",
  "#/config/im",
  "#/config/tools",
  "#/config/agent",
  "#/config/advanced",
];

/** The views in three runs, each a case of its own that starts from a fresh page. */
const RUNS = [PLACES.slice(0, 7), PLACES.slice(7, 14), PLACES.slice(14)];
/** The sidebar group that holds the plugins. */
const CAPABILITIES = "能力";

const go = (place: string) => () => {
  window.location.hash = place;
  window.dispatchEvent(new HashChangeEvent("hashchange"));
};

/** Starts the page against `answer` and returns a visit that notes each recovery card it meets. */
async function startVisits(answer: () => Response, commandsToo: boolean) {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  wrongAnswer = answer;
  wrongResults = commandsToo;
  await startDesktop();
  const broken: string[] = [];
  const visit = async (place: string, step: () => void) => {
    act(step);
    await settle();
    for (const card of document.querySelectorAll(RECOVERY_CARDS)) {
      const report = card.querySelector("pre")?.textContent ?? "";
      const line = `${place}: ${report.split("\n")[0]}`;
      if (!broken.includes(line)) broken.push(line);
    }
    expect(screen.getByTestId("sidebar")).toBeInTheDocument();
  };
  return { broken, visit };
}

describe.each([
  ...WRONG_SHAPES.map(([name, answer]) => [`every backend answer is ${name}`, answer, false] as const),
  ["every backend answer and command result has a different wrong shape", WRONG_SHAPES[WRONG_SHAPES.length - 1][1], true] as const,
])("%s", (_name, answer, commandsToo) => {
  it.each(RUNS.map((places) => [`${places[0]} to ${places.at(-1)}`, places] as const))(
    "leaves every view from %s showing its content or its own error, and the shell usable",
    async (_run, places) => {
      const { broken, visit } = await startVisits(answer, commandsToo);
      for (const place of places) await visit(place, go(place));
      expect(broken).toEqual([]);
    },
  );

  it("tells a failed organisation list from an empty one, and keeps the plugins usable", async () => {
    const { broken, visit } = await startVisits(answer, commandsToo);
    // the reported case: the organisation list is not a list, and the editor says its read failed,
    // not that there are no organisations (only a real empty list says that)
    await visit("#/org-editor", go("#/org-editor"));
    const content = within(screen.getByTestId("content"));
    const empty = content.queryByText("暂无组织，点击上方创建") !== null;
    const failed = content.queryAllByRole("alert").some((alert) => alert.textContent?.includes("加载失败"));
    const shown = empty && !failed ? "empty" : failed && !empty ? "failed" : "unclear";
    // an empty list answer is really empty; with a shape per request, whichever the list got
    const expected = answer === LIST_FOR_EVERYTHING ? ["empty"] : answer === ROTATING ? ["empty", "failed"] : ["failed"];
    expect(expected).toContain(shown);
    const sidebar = within(screen.getByTestId("sidebar"));
    fireEvent.click(sidebar.getByRole("button", { name: CAPABILITIES }));
    await visit("plugins", () => {
      fireEvent.click(sidebar.getByRole("button", { name: /插件/ }));
    });
    expect(broken).toEqual([]);
  });
});
