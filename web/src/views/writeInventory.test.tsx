// A refused write is never shown as done. Every write the page can start (the inventory in
// test/writeInventory) is sent against a refusal: an error status with a JSON body, an answer
// that says it failed, and no answer at all. Each time the user is told, in the user's words and
// with the service's own where it gave some; nothing is shown as saved; and the switch, field or
// list the write changed shows again what the server holds. The inventory is complete by
// construction: every call of the write helper in the source has its row.
import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { toastError, toastInfo, toastSuccess } from "../platform";
import { standInForTheBrowser } from "../test/pageStandIns";
import { serveDuringTests } from "../test/serveDuringTests";
import { sourceFiles } from "../test/sourceFiles";
import { BASE, closeStreams, WRITES, type Start, type WriteRow } from "../test/writeInventory";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

// The canvas needs a layout engine: a stand-in offers its nodes and empty pane to click.
vi.mock("./org_editor/OrgCanvas", async () => {
  const { createElement, Fragment } = await import("react");
  return {
    OrgCanvas: (canvas: { nodes: Array<{ id: string; data: { role_title?: string } }>; onNodeClick: (id: string) => void; onPaneClick: () => void }) =>
      createElement(
        Fragment,
        null,
        ...canvas.nodes.map((node) => createElement("button", { key: node.id, type: "button", onClick: () => canvas.onNodeClick(node.id) }, `node ${node.data.role_title ?? node.id}`)),
        createElement("button", { key: "pane", type: "button", onClick: canvas.onPaneClick }, "pane"),
      ),
  };
});

const i18n = initI18n("en");

const HELPER_CALL = /\b(sendWrite|sendWriteDecoded|postJson|postEnvEntries)\(/g;

/** Each source file (below src/) that calls the write helper, with how many calls it makes. */
function helperCalls(): Map<string, number> {
  const calls = new Map<string, number>();
  for (const { file, text } of sourceFiles()) {
    const count = text.match(HELPER_CALL)?.length ?? 0;
    if (count && file !== "api/backendWrite.ts") calls.set(file, count);
  }
  return calls;
}

describe("the inventory of the page's writes", () => {
  it("has a row for every call of the write helper, and names only files that call it", () => {
    const calls = helperCalls();
    const missing = [...calls].filter(([file, count]) => WRITES.filter((row) => row.file === file).length < count).map(([file]) => file);
    expect(missing, "files whose calls of the write helper outnumber their rows").toEqual([]);
    expect(WRITES.map((row) => row.file).filter((file) => !calls.has(file))).toEqual([]);
  });

  it("starts every write as the user does, or says why the page makes it on its own or which action tells its failure", () => {
    const ways = (row: WriteRow) => [row.start, row.byThePage, row.toldByItsAction].filter(Boolean).length;
    expect(WRITES.filter((row) => ways(row) !== 1).map((row) => row.name)).toEqual([]);
  });
});

const FAILED_ANSWERS = [{ ok: false, error: "disk full" }, { success: false, message: "disk full" }, { status: "error", error: "disk full" }];

interface Refusal {
  kind: string;
  answer: (index: number) => Response;
  words: string;
}

const REFUSALS: Refusal[] = [
  { kind: "an error status with a JSON body", answer: () => HttpResponse.json({ detail: "disk full" }, { status: 500 }), words: "disk full" },
  // the shapes the backend says a failure in, one per row in turn
  { kind: "an answer that says it failed", answer: (index) => HttpResponse.json(FAILED_ANSWERS[index % FAILED_ANSWERS.length]), words: "disk full" },
  { kind: "no answer", answer: () => HttpResponse.error(), words: i18n.t("load.failedNetwork") },
];

/** The request of `row` as a pattern of method and URL. */
const requestPattern = (row: WriteRow) => {
  const [method, path] = row.request.split(" ");
  const escaped = path.replace(/[.?+^$()[\]{}|\\]/g, "\\$&").replace(/\*/g, "[^/]+");
  return new RegExp(`^${method} ${escaped}(\\?.*)?$`);
};

let current: { pattern: RegExp; reads: Start["reads"]; answers: Start["answers"]; answer: () => Response };
let sent = 0;
// the success toasts given before the write went out (a read's, an earlier step's)
let successesBefore = 0;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const url = new URL(request.url);
    if (current.pattern.test(`${request.method} ${url.pathname}${url.search}`)) {
      if (sent === 0) successesBefore = vi.mocked(toastSuccess).mock.calls.length;
      sent += 1;
      return current.answer();
    }
    if (request.method === "GET") return HttpResponse.json((current.reads?.[url.pathname] ?? {}) as never);
    return current.answers?.[`${request.method} ${url.pathname}`]?.() ?? HttpResponse.json({ status: "ok" });
  }),
);

beforeEach(() => {
  sent = 0;
  successesBefore = 0;
  vi.mocked(toastError).mockClear();
  vi.mocked(toastSuccess).mockClear();
  vi.mocked(toastInfo).mockClear();
  standInForTheBrowser();
});

/** Everything the user was told: the page's text and the error toasts with their descriptions. */
const told = () =>
  [
    document.body.textContent ?? "",
    ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`),
    ...vi.mocked(window.alert).mock.calls.map(([text]) => String(text)),
  ].join("\n");

const cases = WRITES.flatMap((row, index) =>
  row.start ? REFUSALS.map((refusal) => ({ ...refusal, name: row.name, row, start: row.start!, index })) : [],
);

describe("a write the service refuses", () => {
  it.each(cases)("$name, answered with $kind: told, nothing shown as saved, and what the server holds shown", async ({ row, start, answer, words, index }) => {
    current = { pattern: requestPattern(row), reads: start.reads, answers: start.answers, answer: () => answer(index) };
    onTestFinished(closeStreams);
    const user = userEvent.setup();
    render(start.render());
    await start.act(user, (key, options) => i18n.t(key, options ?? {}));
    await waitFor(() => expect(sent).toBeGreaterThan(0));
    const said = [words, ...(start.ownWords?.((key) => i18n.t(key)) ?? [])];
    await waitFor(() => expect(said.some((text) => told().includes(text)), `told one of ${JSON.stringify(said)}:\n${told()}`).toBe(true));
    expect(told()).not.toMatch(/Failed to fetch|NetworkError|TypeError|Unexpected answer/);
    expect(vi.mocked(toastSuccess).mock.calls.slice(successesBefore)).toEqual([]);
    expect(vi.mocked(toastInfo).mock.calls).toEqual([]);
    if (start.holds) await waitFor(() => expect(start.holds!()).toBe(true));
  });
});
