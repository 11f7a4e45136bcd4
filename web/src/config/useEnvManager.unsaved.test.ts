// What the user changed in the .env draft and did not save is told when the page goes to another
// workspace or server (the draft is dropped then); the page's own writes to the .env and what a
// save took are no unsaved changes.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { toastError } from "../platform";
import { serveDuringTests } from "../test/serveDuringTests";
import type { ConfigSource } from "./configSource";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

initI18n("en");

const LOCAL = "http://127.0.0.1:18900";
const REMOTE = "http://remote.test:18900";
const posted: unknown[] = [];
let saveAnswer: () => Response | Promise<Response> = () => HttpResponse.json({ status: "ok" });

serveDuringTests(
  ...[LOCAL, REMOTE].flatMap((base) => [
    http.get(`${base}/api/config/env`, () => HttpResponse.json({ env: { A: "1", AGENT_NAME: "Morvin" } })),
    http.post(`${base}/api/config/env`, async ({ request }) => {
      posted.push(await request.json());
      return saveAnswer();
    }),
  ]),
);

afterEach(() => {
  vi.mocked(toastError).mockClear();
  posted.length = 0;
  saveAnswer = () => HttpResponse.json({ status: "ok" });
});

async function mount(source: ConfigSource) {
  const { useEnvManager } = await import("./useEnvManager");
  return renderHook((props: ConfigSource) => useEnvManager(props), { initialProps: source });
}

const AT_A: ConfigSource = { shouldUseHttpApi: true, httpApiBase: LOCAL, dataMode: "remote", currentWorkspaceId: "w1" };

describe("what the user changed in the draft, when the page goes to another workspace or server", () => {
  type Hook = Awaited<ReturnType<typeof mount>>;
  const W2 = { ...AT_A, currentWorkspaceId: "w2" };
  const SERVER_B = { ...AT_A, httpApiBase: REMOTE };
  const told = () => vi.mocked(toastError).mock.calls.map(([text]) => text);

  const cases: Array<{ name: string; before: (hook: Hook) => Promise<void>; to: ConfigSource; told: string[] }> = [
    {
      name: "a typed value",
      before: async ({ result }) => act(() => result.current.setEnvDraft((draft) => ({ ...draft, AGENT_NAME: "Typed", A: "" }))),
      to: W2,
      told: ["Configuration changes were not saved: A, AGENT_NAME"],
    },
    {
      name: "a typed value, at another server",
      before: async ({ result }) => act(() => result.current.setEnvDraft((draft) => ({ ...draft, AGENT_NAME: "Typed" }))),
      to: SERVER_B,
      told: ["Configuration changes were not saved: AGENT_NAME"],
    },
    {
      name: "the page's own writes (a switch, an endpoint's key)",
      before: async ({ result }) =>
        act(() => {
          result.current.setEnvWritten((draft) => ({ ...draft, HUB_ENABLED: "true", OPENAI_API_KEY: "sk-1" }));
          result.current.setEnvWritten((draft) => {
            const { MCP_ENABLED: _dropped, ...rest } = draft;
            return rest;
          });
        }),
      to: W2,
      told: [],
    },
    {
      name: "typed values saved, but one typed after the save",
      before: async ({ result }) => {
        act(() => result.current.setEnvDraft((draft) => ({ ...draft, AGENT_NAME: " Typed ", A: "  " })));
        await act(() => result.current.saveEnvKeys(["AGENT_NAME", "A"]));
        act(() => result.current.setEnvDraft((draft) => ({ ...draft, B: "typed later" })));
      },
      to: W2,
      told: ["Configuration changes were not saved: B"],
    },
    {
      name: "a typed value whose save is still out",
      before: async ({ result }) => {
        saveAnswer = () => new Promise<Response>(() => undefined);
        act(() => result.current.setEnvDraft((draft) => ({ ...draft, AGENT_NAME: "Typed" })));
        void result.current.saveEnvKeys(["AGENT_NAME"]).catch(() => undefined);
        await waitFor(() => expect(posted).toHaveLength(1));
      },
      to: W2,
      told: [],
    },
    {
      name: "a typed value whose save was refused",
      before: async ({ result }) => {
        saveAnswer = () => new HttpResponse("nope", { status: 500 });
        act(() => result.current.setEnvDraft((draft) => ({ ...draft, AGENT_NAME: "Typed" })));
        await act(() => expect(result.current.saveEnvKeys(["AGENT_NAME"])).rejects.toThrow());
      },
      to: SERVER_B,
      told: ["Configuration changes were not saved: AGENT_NAME"],
    },
  ];

  it.each(cases)("$name: told by key, and the draft dropped", async ({ before, to, told: expected }) => {
    const hook = await mount(AT_A);
    await act(async () => void (await hook.result.current.ensureEnvLoaded("w1")));
    await before(hook);
    hook.rerender(to);
    expect(told()).toEqual(expected);
    expect(hook.result.current.envDraft).toEqual({});
    // told once: the shell's own reset at the switch tells nothing more
    act(() => hook.result.current.resetEnvLoaded());
    expect(told()).toEqual(expected);
  });

  it("a draft typed before any read (the onboarding's) goes along without a word", async () => {
    const { result, rerender } = await mount({ ...AT_A, currentWorkspaceId: null });
    act(() => result.current.setEnvDraft({ AGENT_NAME: "Typed" }));
    rerender(AT_A);
    expect(told()).toEqual([]);
    expect(result.current.envDraft).toEqual({ AGENT_NAME: "Typed" });
  });

  it("the shell's reset at a switch tells what was typed", async () => {
    const { result } = await mount(AT_A);
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    act(() => result.current.setEnvDraft((draft) => ({ ...draft, A: "typed" })));
    act(() => result.current.resetEnvLoaded());
    expect(told()).toEqual(["Configuration changes were not saved: A"]);
  });
});
