// The table that proves a refused write is never shown as done, over the whole inventory of the
// page's writes (test/writeInventory), against every shape a refusal takes: an error status with
// the service's words in each field it uses, in plain text or with none (an HTML page, a
// validation list cut short, a coloured trace behind a terminal's title), a 2xx answer that says
// it failed in each way the backend says it, a 2xx answer that cannot be read as the service's (a
// proxy's page, JSON cut short), and no answer at all. A few shapes per test file, so
// that the files run side by side. Each time the user is told what was not done
// and why, in the service's own words where it gave some and never in the transport's (no "HTTP
// 500", no raw JSON); nothing is shown as saved; and the view shows what the server holds. A test
// file calling it mocks the platform and the canvas (see pageStandIns).
import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { toastError, toastInfo, toastSuccess } from "../platform";
import { standInForTheBrowser } from "./pageStandIns";
import { serveDuringTests } from "./serveDuringTests";
import { BASE, closeStreams, WRITES, type Start, type WriteRow } from "./writeInventory";

const i18n = initI18n("en");

interface Refusal {
  kind: string;
  answer: () => Response;
  /** What the user must be told: the service's words, or the page's own where the service gave none. */
  words: string;
}

const THEIR_WORDS = "the disk is full";
const REFUSALS = [
  { kind: "an error status with a detail", answer: () => HttpResponse.json({ detail: THEIR_WORDS }, { status: 500 }), words: THEIR_WORDS },
  {
    kind: "an error status with an error and a detail",
    answer: () => HttpResponse.json({ error: "internal error", detail: THEIR_WORDS }, { status: 500 }),
    words: THEIR_WORDS,
  },
  { kind: "an error status with a message", answer: () => HttpResponse.json({ message: THEIR_WORDS }, { status: 409 }), words: THEIR_WORDS },
  { kind: "an error status with plain text", answer: () => HttpResponse.text(THEIR_WORDS, { status: 503 }), words: THEIR_WORDS },
  {
    kind: "an error status with a page of the proxy's",
    answer: () => HttpResponse.html("<html><body><h1>502 Bad Gateway</h1></body></html>", { status: 502 }),
    words: i18n.t("load.refused"),
  },
  {
    kind: "an error status with a list cut short",
    answer: () => new HttpResponse('[{"loc":["body","name"],"msg":"field required","type":"missing"},{"lo', { status: 422 }),
    words: i18n.t("load.refused"),
  },
  {
    kind: "an error status with a coloured trace behind a terminal's title",
    answer: () =>
      new HttpResponse('\u001b]0;zelmorvin-server\u0007\u001b[31mTraceback (most recent call last):\n  File "/srv/app.py", line 3, in save\nValueError: bad\u001b[0m', {
        status: 500,
      }),
    words: i18n.t("load.refused"),
  },
  { kind: "an answer with ok false", answer: () => HttpResponse.json({ ok: false, error: THEIR_WORDS }), words: THEIR_WORDS },
  { kind: "an answer with success false", answer: () => HttpResponse.json({ success: false, message: THEIR_WORDS }), words: THEIR_WORDS },
  { kind: "an answer with status error", answer: () => HttpResponse.json({ status: "error", detail: THEIR_WORDS }), words: THEIR_WORDS },
  { kind: "an answer that carries an error", answer: () => HttpResponse.json({ error: THEIR_WORDS }), words: THEIR_WORDS },
  {
    kind: "a 2xx page of a proxy's sign-in",
    answer: () => HttpResponse.html('<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><form method="post"></form></body></html>'),
    words: i18n.t("load.actionAnswer"),
  },
  {
    kind: "a 2xx answer cut short",
    answer: () => new HttpResponse('{"ok": true, "saved": {"name": "ma', { headers: { "Content-Type": "application/json" } }),
    words: i18n.t("load.actionAnswer"),
  },
  { kind: "no answer", answer: () => HttpResponse.error(), words: i18n.t("load.failedNetwork") },
] as const satisfies readonly Refusal[];

export type RefusalKind = (typeof REFUSALS)[number]["kind"];

/** What the transport says, which the user is never shown. */
const TRANSPORT_TEXT = /HTTP \d{3}|\{\s*"|<html|Bad Gateway|Failed to fetch|NetworkError|TypeError|Unexpected answer|field required|Traceback|ValueError|\u001b/;

/** The request of `row` as a pattern of method and URL. */
const requestPattern = (row: WriteRow) => {
  const [method, path] = row.request.split(" ");
  const escaped = path.replace(/[.?+^$()[\]{}|\\]/g, "\\$&").replace(/\*/g, "[^/]+");
  return new RegExp(`^${method} ${escaped}(\\?.*)?$`);
};

/** The texts of the page that say `words`: each the smallest block holding them with more than them. */
function pageMessages(words: string): string[] {
  const found: string[] = [];
  for (const element of document.body.querySelectorAll("*")) {
    const text = element.textContent ?? "";
    if (!text.includes(words) || [...element.children].some((child) => child.textContent?.includes(words))) continue;
    let block: Element = element;
    while (block.parentElement && block.parentElement !== document.body && saysNoMore(block.textContent ?? "", words)) block = block.parentElement;
    found.push(block.textContent ?? "");
  }
  return found;
}

/** Whether `message` says nothing beside `words` (what was not done is missing). */
const saysNoMore = (message: string, words: string) => message.replace(words, "").replace(/[\s\p{P}\p{S}]/gu, "").length < 2;

/** Sends every write of the inventory against each refusal of `kinds`. */
export function refusalTable(kinds: RefusalKind[]): void {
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

  /** Everything the user was told, message by message: the error toasts with their descriptions, alerts, and the page's texts. */
  const told = (words: string) => [
    ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`),
    ...vi.mocked(window.alert).mock.calls.map(([text]) => String(text)),
    ...pageMessages(words),
  ];

  const cases = WRITES.flatMap((row) =>
    row.start ? REFUSALS.filter((refusal) => kinds.includes(refusal.kind)).map((refusal) => ({ ...refusal, name: row.name, row, start: row.start! })) : [],
  );

  describe("a write the service refuses", () => {
    it.each(cases)("$name, answered with $kind: told what was not done and why, nothing shown as saved, and what the server holds shown", async ({ row, start, answer, words }) => {
      current = { pattern: requestPattern(row), reads: start.reads, answers: start.answers, answer };
      onTestFinished(closeStreams);
      const user = userEvent.setup();
      render(start.render());
      await start.act(user, (key, options) => i18n.t(key, options ?? {}));
      await waitFor(() => expect(sent).toBeGreaterThan(0));
      const withWhat = () => told(words).filter((message) => message.includes(words) && !saysNoMore(message, words));
      await waitFor(() => expect(withWhat(), `told "${words}" with what was not done:\n${told(words).join("\n")}\n${document.body.textContent}`).not.toEqual([]));
      expect([document.body.textContent ?? "", ...told(words)].join("\n")).not.toMatch(TRANSPORT_TEXT);
      expect(vi.mocked(toastSuccess).mock.calls.slice(successesBefore)).toEqual([]);
      expect(vi.mocked(toastInfo).mock.calls).toEqual([]);
      await waitFor(() => expect(start.holds(), `what the view shows:\n${document.body.textContent}`).toBe(true));
    });
  });
}
