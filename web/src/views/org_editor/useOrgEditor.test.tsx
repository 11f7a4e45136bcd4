// The organisation editor's writes of the open organisation go to the server it was read from,
// whatever address the hook is handed later: opened at A, the address moves to B, and each
// write (a save, one already under way, the autosave, leaving with an edit unsaved, start, stop,
// reset, export) reaches A or nothing; B is sent nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { initI18n } from "../../i18n";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "../../test/handAnswered";
import { useOrgEditor, type OrgEditorInputs } from "./useOrgEditor";

vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  downloadBlob: () => undefined,
  toastError: () => undefined,
}));

initI18n("zh");

const A = "http://a.test:18900";
const B = "http://b.test:18900";
let holdSaves = false;

function route(method: string, url: URL): unknown {
  const nodes = [{ id: "n1", role_title: "CTO", position: { x: 0, y: 0 }, status: "idle" }];
  const org = { id: "o1", name: "alpha-org", description: "", status: "dormant", nodes, edges: [] };
  if (method === "PUT") return holdSaves ? HOLD : { ok: true };
  if (method !== "GET") return url.pathname.endsWith("/reset") ? org : { ok: true };
  if (url.pathname === "/api/orgs") return [{ id: "o1", name: "alpha-org", node_count: 0, status: "dormant" }];
  if (url.pathname === "/api/orgs/o1") return org;
  if (url.pathname === "/api/orgs/templates") return [];
  return { servers: [], skills: [], profiles: [] };
}

type Editor = ReturnType<typeof useOrgEditor>;

const inputsAt = (apiBaseUrl: string): OrgEditorInputs => ({
  apiBaseUrl,
  active: true,
  toast: () => undefined,
  // a confirmation is confirmed at once
  askConfirm: (_message, onConfirm) => onConfirm(),
});

interface WriteCase {
  name: string;
  /** What the user does once the address has moved to B; `leave` is the editor going. */
  write: (editor: () => Editor, backend: HandAnswered, leave: () => void) => Promise<void>;
}

const rename = (editor: () => Editor, name: string) => act(() => editor().patchOrg({ name }));

const WRITES: WriteCase[] = [
  {
    name: "Save",
    write: async (editor) => {
      await rename(editor, "renamed at A");
      await act(() => editor().save(true));
    },
  },
  {
    name: "a Save after one still under way",
    write: async (editor, backend) => {
      holdSaves = true;
      const saves: Promise<unknown>[] = [];
      for (const name of ["first edit", "second edit"]) {
        await rename(editor, name);
        act(() => void saves.push(editor().save(true)));
        await answersThrough();
      }
      await backend.answer(`PUT ${A}/api/orgs/o1`, { ok: true });
      await backend.answer(`PUT ${A}/api/orgs/o1`, { ok: true });
      await act(() => Promise.all(saves));
    },
  },
  {
    name: "the autosave",
    write: async (editor) => {
      await rename(editor, "renamed at A");
      act(() => editor().scheduleAutosave());
      await act(() => vi.advanceTimersByTimeAsync(1000));
    },
  },
  {
    name: "leaving with an edit not yet saved",
    write: async (editor, _backend, leave) => {
      await rename(editor, "renamed at A");
      act(leave);
    },
  },
  { name: "start", write: (editor) => act(() => editor().start()) },
  { name: "stop", write: (editor) => act(() => editor().stop()) },
  {
    name: "reset",
    write: async (editor) => {
      act(() => editor().reset());
      await answersThrough();
    },
  },
  { name: "export", write: (editor) => act(() => editor().exportOrg()) },
];

let backend: HandAnswered;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  holdSaves = false;
  backend = handAnswered(route);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("an organisation opened at server A, the address then moved to B", () => {
  it.each(WRITES.map((entry) => [entry.name, entry] as const))("%s writes to A, never to B", async (_name, entry) => {
    const hook = renderHook(useOrgEditor, { initialProps: inputsAt(A) });
    await answersThrough();
    await act(() => hook.result.current.loadOrg("o1"));
    expect(hook.result.current.org?.name).toBe("alpha-org");

    hook.rerender(inputsAt(B));
    await answersThrough();
    const before = backend.sent.length;
    await entry.write(() => hook.result.current, backend, hook.unmount);
    await answersThrough();

    const writes = backend.sent.slice(before).filter((request) => request.method !== "GET" && !request.url.includes("/api/logs/"));
    expect(writes.length).toBeGreaterThan(0);
    expect(writes.filter((request) => !request.url.startsWith(`${A}/api/orgs/o1`))).toEqual([]);
  });
});
