// Every view that shows a list or figures tells a failed read from an empty one: whatever way
// its read fails (an error status, an HTML page, a wrong shape, an object without its list, no
// answer at all, none in time) it shows the failure with Retry and never its empty note nor a
// count, and offers nothing that writes beside the list it could not read; Retry reads again; a
// really empty answer shows the empty note and no failure.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse, type JsonBodyType } from "msw";
import { initI18n } from "../i18n";
import { BASE, VIEWS, type ViewCase } from "../test/readInventory";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  onWsEvent: () => () => undefined,
}));

initI18n("en");

/** A count of nothing ("0", "(0)", "0 installed", "0.00") or a note that there is nothing. */
const NOTHING = [/^\(?0(\.0+)?\)?$/, /(^|[\s(])0(\.0+)?([\s)]|$)/, /^(No|Nothing) /, /暂无/, /^Select /, /^选择或创建/];

/** The texts on the page that say "none" or count zero. */
function nothingShown(): string[] {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const found: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = (node.textContent ?? "").trim();
    if (NOTHING.some((pattern) => pattern.test(text))) found.push(text);
  }
  return found;
}

type Failure = "500" | "HTML page" | "wrong shape" | "object without its list" | "network error" | "time-out";
const FAILURES: Failure[] = ["500", "HTML page", "wrong shape", "object without its list", "network error", "time-out"];

/** An answer that has the wrong shape for the read whose empty answer is `empty`. */
const wrongShape = (empty: JsonBodyType) => (Array.isArray(empty) ? { items: 1 } : ["x"]);
/** Whether the read's answer is an object that carries its list (so `{}` lacks it). */
const carriesList = (empty: JsonBodyType) =>
  typeof empty === "object" && empty !== null && !Array.isArray(empty) && Object.values(empty).some(Array.isArray);
/** What the page's fetch gives when a request's time limit passed. */
const timedOut = () => Promise.reject(new DOMException("signal timed out", "TimeoutError"));

function failing(failure: Failure, empty: JsonBodyType) {
  switch (failure) {
    case "500":
      return HttpResponse.json({ detail: "boom" }, { status: 500 });
    case "HTML page":
      return new HttpResponse("<!doctype html><html><body>Not here</body></html>", {
        status: 200,
        headers: { "Content-Type": "text/html" },
      });
    case "wrong shape":
      return HttpResponse.json(wrongShape(empty));
    case "object without its list":
      return HttpResponse.json({});
    case "network error":
    case "time-out":
      return HttpResponse.error();
  }
}

let current: ViewCase;
let mode: Failure | "empty";
let reads = 0;

const hits = (url: string) => {
  const path = new URL(url).pathname;
  return typeof current.read === "string" ? path === current.read : current.read.test(path);
};

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all("*", ({ request }) => {
    const path = new URL(request.url).pathname;
    if (hits(request.url) && request.method === "GET") {
      reads += 1;
      return mode === "empty" ? HttpResponse.json(current.empty) : failing(mode, current.empty);
    }
    return HttpResponse.json(current.others?.[path] ?? {});
  }),
);

const props = runningViewProps(BASE);

beforeEach(() => {
  reads = 0;
  // the read's time limit passes: the page's fetch rejects as it does in the browser
  const answer = globalThis.fetch;
  vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
    const url = input instanceof Request ? input.url : String(input);
    const get = (init?.method ?? (input instanceof Request ? input.method : "GET")) === "GET";
    return mode === "time-out" && get && hits(url) ? timedOut() : answer(input, init);
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // jsdom cannot paint; the pictures are drawn without it
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

const cases = VIEWS.flatMap((view) =>
  FAILURES.filter((failure) => failure !== "object without its list" || carriesList(view.empty)).map((failure) => ({ ...view, failure })),
);

describe("a view whose read fails", () => {
  it.each(cases)("$name, $failure: shows the failure with Retry, not its empty note, and reads again", async (view) => {
    current = view;
    mode = view.failure;
    const user = userEvent.setup();
    render(<view.View {...props} {...view.props} />);
    await view.open?.(user);

    const alert = await screen.findByRole("alert");
    if (view.emptyText) expect(screen.queryAllByText(view.emptyText)).toEqual([]);
    // nor any count or "nothing" note of what could not be read
    expect(nothingShown()).toEqual([]);
    if (view.writes) expect(screen.getAllByRole("button", { name: view.writes }).filter((button) => !button.hasAttribute("disabled"))).toEqual([]);
    // the user's words; the technical detail is in the log
    expect(alert.textContent).toMatch(view.failureText ?? /Could not load|Failed to load|Internal server error|Cannot connect|Request timed out/);
    expect(document.body.textContent).not.toMatch(/Invalid input|Unexpected answer|HTTP \d{3}|<html|Failed to fetch|signal timed out/);
    // a read that ran past its limit says so, not that the service could not be reached
    if (view.failure === "time-out") expect(alert.textContent).toMatch(/did not answer in time/);
    if (view.failure === "time-out") expect(alert.textContent).not.toMatch(/could not be reached|Cannot connect/i);

    const before = reads;
    mode = "empty";
    await user.click(within(alert).getByRole("button", { name: /^Retry/ }));
    if (view.emptyText) expect((await screen.findAllByText(view.emptyText))[0]).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(reads).toBeGreaterThan(before);
  });
});

describe("a view whose read is really empty", () => {
  it.each(VIEWS)("$name: shows its empty note and no failure", async (view) => {
    current = view;
    mode = "empty";
    render(<view.View {...props} {...view.props} />);
    await view.open?.(userEvent.setup());
    if (view.emptyText) expect((await screen.findAllByText(view.emptyText))[0]).toBeInTheDocument();
    else await waitFor(() => expect(reads).toBeGreaterThan(0));
    expect(screen.queryByRole("alert")).toBeNull();
    if (view.writes) expect(screen.getAllByRole("button", { name: view.writes }).filter((button) => button.hasAttribute("disabled"))).toEqual([]);
  });
});
