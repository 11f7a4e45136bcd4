// A save on leaving goes with the credentials of the place it was read at. Every editor of the
// inventory that saves what was typed when it goes is typed into at a password-protected remote
// server A, and the desktop page then leaves A (Disconnect, or another server with a password of
// its own): the save reaches A with A's token, which goes nowhere else, and is forgotten after.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { A, B, EDITORS, type EditorRow } from "../test/editorInventory";
import { answersThrough } from "../test/handAnswered";
import { standInForTheBrowser } from "../test/pageStandIns";
import { serveDuringTests } from "../test/serveDuringTests";

// the desktop shell, there before the run mode is read
await vi.hoisted(async () => {
  const { installFakeShell } = await import("../test/fakeShell");
  installFakeShell(() => null);
});

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

const { initI18n } = await import("../i18n");
const platform = await import("../platform");
initI18n("en");

const TOKENS = { [A]: "a.e30.token", [B]: "b.e30.token" } as const;

interface Sent {
  origin: string;
  body: string;
  auth: string | null;
}
let sent: Sent[] = [];
let current: EditorRow;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all("*/api/*", async ({ request }) => {
    const url = new URL(request.url);
    if (request.method === "GET") return HttpResponse.json((current.reads[url.pathname] ?? {}) as never);
    const auth = request.headers.get("authorization");
    sent.push({ origin: url.origin, body: await request.text(), auth });
    // each server lets in its own token only
    return auth === `Bearer ${TOKENS[url.origin as keyof typeof TOKENS]}`
      ? HttpResponse.json({ status: "ok", ok: true })
      : HttpResponse.json({ detail: "Not authenticated" }, { status: 401 });
  }),
);

/** Signs the desktop page in at the remote server `base`, as the connect dialog and the login screen leave it. */
function signedInAt(base: keyof typeof TOKENS) {
  platform.setDesktopRemoteMode(true, base);
  localStorage.setItem("zelmorvin_access_token", TOKENS[base]);
  localStorage.setItem("zelmorvin_access_token_server", base);
}

beforeEach(() => {
  sent = [];
  standInForTheBrowser();
  signedInAt(A);
});
afterEach(() => platform.leaveDesktopRemoteMode());

const LEAVINGS = {
  Disconnect: () => platform.leaveDesktopRemoteMode(),
  "another server with a password of its own": () => signedInAt(B),
};

const savers = EDITORS.filter((row) => {
  const outcome = row.outcomes?.["another server"] ?? row.outcome;
  return "saved" in outcome && outcome.saved === "write" && !row.refused;
});
const cases = savers.flatMap((row) => Object.keys(LEAVINGS).map((way) => ({ name: row.name, way: way as keyof typeof LEAVINGS, row })));

describe("a save made as the page leaves a password-protected server", () => {
  it("has editors to try", () => expect(savers.length).not.toBe(0));

  it.each(cases)("$name, left by $way: reaches that server with its token, which goes nowhere else", async ({ row, way }) => {
    current = row;
    const user = userEvent.setup();
    const page = render(row.render({ base: A, workspace: "w1" }));
    await row.type(user, row.typed);
    // the shell leaves the server first, then shows the next place
    act(() => {
      LEAVINGS[way]();
      page.rerender(row.render({ base: B, workspace: "w1" }));
    });

    const carrying = () => sent.filter((request) => request.body.includes(row.typed));
    await waitFor(() => expect(carrying()).not.toEqual([]));
    await answersThrough();
    expect(carrying().map(({ origin, auth }) => ({ origin, auth }))).toEqual(carrying().map(() => ({ origin: A, auth: `Bearer ${TOKENS[A]}` })));
    expect(sent.filter((request) => request.origin !== A && request.auth === `Bearer ${TOKENS[A]}`)).toEqual([]);
    expect(vi.mocked(platform.toastError)).not.toHaveBeenCalled();
    // once sent, the server left is forgotten: nothing else carries its token
    expect(platform.currentCredentials()?.token ?? null).not.toBe(TOKENS[A]);
    await platform.apiFetch(`${A}/api/after`, { method: "POST", body: "{}" }).catch(() => undefined);
    expect(sent.at(-1)).toMatchObject({ origin: A, auth: null });
  });
});
