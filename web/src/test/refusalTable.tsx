// The table that proves a refused write is never shown as done, over the whole inventory of the
// page's writes (test/writeInventory), one kind of refusal per test file so that the files run side
// by side: an error status with a JSON body, an answer that says it failed, and no answer at all.
// Each time the user is told, in the user's words and with the service's own where it gave some;
// nothing is shown as saved; and the switch, field or list the write changed shows again what the
// server holds. A test file calling it mocks the platform and the canvas (see pageStandIns).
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

const FAILED_ANSWERS = [{ ok: false, error: "disk full" }, { success: false, message: "disk full" }, { status: "error", error: "disk full" }];

export type RefusalKind = "an error status with a JSON body" | "an answer that says it failed" | "no answer";

interface Refusal {
  kind: RefusalKind;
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

  /** Everything the user was told: the page's text and the error toasts with their descriptions. */
  const told = () =>
    [
      document.body.textContent ?? "",
      ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`),
      ...vi.mocked(window.alert).mock.calls.map(([text]) => String(text)),
    ].join("\n");

  const cases = WRITES.flatMap((row, index) =>
    row.start ? REFUSALS.filter((refusal) => kinds.includes(refusal.kind)).map((refusal) => ({ ...refusal, name: row.name, row, start: row.start!, index })) : [],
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
}
