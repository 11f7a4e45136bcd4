// Typed input is saved where it was read or the user is told. Every editor that holds typed input
// (the inventory in test/editorInventory, proven complete by views/sourceInventories.test) is
// typed into at server A, workspace w1, and left every way a user leaves it: another view, another
// workspace, another server, another item of its own list. What was typed is then saved at A (never elsewhere), or the user is told it was not; where
// A refuses the save, the user is told and, while the editor is still shown, the edit stays.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { A, B, EDITORS, type EditorRow, type Place, type Way } from "../test/editorInventory";
import { answersThrough } from "../test/handAnswered";
import { standInForTheBrowser } from "../test/pageStandIns";
import { serveDuringTests } from "../test/serveDuringTests";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

initI18n("en");

interface Sent {
  method: string;
  url: string;
  body: string;
}
let sent: Sent[] = [];
let current: EditorRow;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all("*/api/*", async ({ request }) => {
    const url = new URL(request.url);
    if (request.method === "GET") return HttpResponse.json((current.reads[url.pathname] ?? {}) as never);
    sent.push({ method: request.method, url: request.url, body: await request.text() });
    return current.refused ? HttpResponse.json({ detail: "disk full" }, { status: 500 }) : HttpResponse.json({ status: "ok", ok: true });
  }),
);

beforeEach(() => {
  sent = [];
  vi.mocked(toastError).mockClear();
  standInForTheBrowser();
});
afterEach(() => localStorage.clear());

const START: Place = { base: A, workspace: "w1" };

/** Leaves the editor `way`. */
async function leave(way: Way, row: EditorRow, page: ReturnType<typeof render>, user: ReturnType<typeof userEvent.setup>) {
  if (way === "another view") {
    if (row.otherView) page.rerender(row.otherView(START));
    else page.unmount();
  }
  else if (way === "another workspace") page.rerender(row.render({ base: A, workspace: "w2" }));
  else if (way === "another server") page.rerender(row.render({ base: B, workspace: "w1" }));
  else await row.otherItem!(user);
}

/** Everything the user was told: the error toasts with their descriptions, and the page's own text. */
const told = () =>
  [document.body.textContent ?? "", ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`)].join("\n");

const cases = EDITORS.flatMap((row) =>
  (["another view", "another workspace", "another server", "another item of its list"] as const)
    .filter((way) => way !== "another item of its list" || row.otherItem)
    .map((way) => ({ name: row.name, way, row })),
);

describe("an editor left with typed input", () => {
  it.each(cases)("$name, left for $way: saved where it was read, or the user told", async ({ row, way }) => {
    current = row;
    const user = userEvent.setup();
    const page = render(row.render(START));
    await row.type(user, row.typed);
    await leave(way, row, page, user);

    const carrying = () => sent.filter((request) => request.body.includes(row.typed));
    const outcome = row.outcomes?.[way] ?? row.outcome;
    if ("told" in outcome) await waitFor(() => expect(told()).toMatch(outcome.told));
    else if (outcome.saved === "write") await waitFor(() => expect(carrying().filter((request) => request.url.startsWith(A))).not.toEqual([]));
    else await waitFor(() => expect(outcome.holds(row.typed)).toBe(true));
    // let what else was under way arrive: nothing carries the edit anywhere but where it was read
    await answersThrough();
    expect(carrying().filter((request) => !request.url.startsWith(A))).toEqual([]);
    if ("told" in outcome && !row.refused) expect(carrying()).toEqual([]);
    // a failed save keeps the edit while the editor still shows it
    if (row.refused && way === "another item of its list") expect(screen.getByDisplayValue(row.typed)).toBeInTheDocument();
  });
});
