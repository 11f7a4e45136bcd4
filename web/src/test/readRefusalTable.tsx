// The table that proves a read the service refuses is told in words, over the inventory of the
// reads a view shows as failed (test/readInventory), against every shape a refusal takes: an error
// status with the service's words in `detail` or `error`, a 2xx answer that says it failed, JSON
// cut short (in a 2xx answer and in an error answer), the transport's status line or phrase, a
// coloured trace behind a terminal's title, and no answer. Each time the view shows the failure,
// with the service's own words where it gave some, and never the transport's text (no "HTTP 502",
// no raw or cut JSON). A few shapes per test file, so that the files run side by side; a test file
// calling it mocks the platform (see pageStandIns).
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { BASE, SHOWN_READS, VIEWS, type ShownRead } from "./readInventory";
import { serveDuringTests } from "./serveDuringTests";
import { runningViewProps } from "./viewProps";

initI18n("en");

const THEIR_WORDS = "the index is being rebuilt";
const CUT_LIST = '[{"loc":["query","page"],"msg":"field required","type":"missing"},{"lo';
const REFUSALS = [
  { kind: "an error status with a detail", answer: () => HttpResponse.json({ detail: THEIR_WORDS }, { status: 500 }), words: THEIR_WORDS },
  { kind: "an error status with an error", answer: () => HttpResponse.json({ error: THEIR_WORDS }, { status: 503 }), words: THEIR_WORDS },
  { kind: "an answer with ok false", answer: () => HttpResponse.json({ ok: false, error: THEIR_WORDS }), words: THEIR_WORDS },
  { kind: "an answer with success false", answer: () => HttpResponse.json({ success: false, message: THEIR_WORDS }), words: THEIR_WORDS },
  { kind: "an answer that carries an error", answer: () => HttpResponse.json({ error: THEIR_WORDS }), words: THEIR_WORDS },
  {
    kind: "JSON cut short",
    answer: () => new HttpResponse('{"items": [{"name": "a", "descr', { headers: { "Content-Type": "application/json" } }),
    words: null,
  },
  { kind: "an error status with a list cut short", answer: () => new HttpResponse(CUT_LIST, { status: 422 }), words: null },
  { kind: "an error status with a status line", answer: () => new HttpResponse("HTTP/1.1 502 Bad Gateway\r\nServer: edge\r\n", { status: 502 }), words: null },
  {
    kind: "an error status with a coloured trace behind a terminal's title",
    answer: () =>
      new HttpResponse('\u001b]0;zelmorvin-server\u0007\u001b[31mTraceback (most recent call last):\n  File "/srv/app.py", line 3, in read\nValueError: bad\u001b[0m', {
        status: 500,
      }),
    words: null,
  },
  { kind: "an error status with its phrase alone", answer: () => new HttpResponse("Service Unavailable", { status: 503 }), words: null },
  { kind: "no answer", answer: () => HttpResponse.error(), words: null },
] as const;

export type ReadRefusalKind = (typeof REFUSALS)[number]["kind"];

/** What the transport says, which the user is never shown. */
const TRANSPORT_TEXT = /HTTP[ /]\d|\{\s*"|\[\{|<html|Bad Gateway|Service Unavailable|Failed to fetch|NetworkError|TypeError|Unexpected answer|Invalid input|field required|Traceback|ValueError|\u001b/;

interface Row extends Pick<ShownRead, "name" | "View" | "read" | "others" | "props"> {
  open?: ShownRead["open"];
}

const ROWS: Row[] = [...VIEWS, ...SHOWN_READS];

/** Runs every read of the inventory against each refusal of `kinds`. */
export function readRefusalTable(kinds: ReadRefusalKind[]): void {
  let current: { row: Row; answer: () => Response };
  let refused = 0;
  const hits = (url: string) => {
    const path = new URL(url).pathname;
    return typeof current.row.read === "string" ? path === current.row.read : current.row.read.test(path);
  };

  serveDuringTests(
    http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
    http.all("*", ({ request }) => {
      if (hits(request.url) && request.method === "GET") {
        refused += 1;
        return current.answer();
      }
      return HttpResponse.json(current.row.others?.[new URL(request.url).pathname] ?? {});
    }),
  );

  beforeEach(() => {
    refused = 0;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // jsdom cannot paint; the pictures are drawn without it
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  });

  const cases = ROWS.flatMap((row) => REFUSALS.filter((refusal) => kinds.includes(refusal.kind)).map((refusal) => ({ ...refusal, row, name: row.name })));

  describe("a read the service refuses", () => {
    it.each(cases)("$name, answered with $kind: shows the failure in words, the service's where it gave some, never the transport's", async ({ row, answer, words }) => {
      current = { row, answer };
      const user = userEvent.setup();
      render(<row.View {...runningViewProps(BASE)} {...row.props} />);
      await row.open?.(user);
      await waitFor(() => expect(refused).toBeGreaterThan(0));
      const alert = await screen.findByRole("alert");
      if (words) await waitFor(() => expect(alert.textContent).toContain(words));
      else expect(alert.textContent?.trim()).not.toBe("");
      expect(document.body.textContent).not.toMatch(TRANSPORT_TEXT);
    });
  });
}
