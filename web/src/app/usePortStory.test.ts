// Whose backend answers on the workspace's port is looked at for each place and running state;
// until the look at the page's place is back nothing is known, an older look coming back late
// never replaces a newer one, and an answer where the last look found none looks again.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import type { PortStory } from "../api/workspaceBackends";
import { workspacePlace } from "../ui/place";
import { usePortStory, type PortStoryInputs } from "./usePortStory";

interface Look {
  base: string;
  workspace: string;
  answer: (story: PortStory) => Promise<void>;
}
const looks: Look[] = [];
vi.mock("../api/workspaceBackends", () => ({
  findPortStory: (base: string, workspace: string) =>
    new Promise<PortStory>((resolve) => {
      looks.push({ base, workspace, answer: (story) => act(async () => resolve(story)) });
    }),
}));
afterEach(() => void (looks.length = 0));

const A = "http://127.0.0.1:18901";
const story = (answers: boolean, servedBy: string | null = null): PortStory => ({
  answers,
  own: null,
  servedBy: servedBy ? { id: servedBy, name: servedBy, port: 18901, pid: 7 } : null,
  elsewhere: [],
});
const at = (workspace: string, running = true): PortStoryInputs => ({
  enabled: true,
  place: workspacePlace({ httpApiBase: A, currentWorkspaceId: workspace }),
  workspaces: [],
  running,
});

describe("the story of the workspace's port", () => {
  it("is unknown at each new place until its look is back, and a refresh joins the look still out", async () => {
    const hook = renderHook(usePortStory, { initialProps: at("w1") });
    expect(hook.result.current.known).toBe(false);
    await looks[0].answer(story(true));
    expect(hook.result.current).toMatchObject({ known: true, story: { answers: true, servedBy: null } });

    hook.rerender(at("w2"));
    expect(hook.result.current.known).toBe(false);
    let refreshed: PortStory | null = null;
    void hook.result.current.storyAt(at("w2").place).then((found) => (refreshed = found));
    expect(looks.map((look) => look.workspace)).toEqual(["w1", "w2"]);
    await looks[1].answer(story(true, "w1"));
    expect(refreshed).toMatchObject({ servedBy: { id: "w1" } });
    expect(hook.result.current.story?.servedBy?.id).toBe("w1");
  });

  it("keeps the newest look when an older one of the same place and state comes back later", async () => {
    const hook = renderHook(usePortStory, { initialProps: at("w1") });
    hook.rerender(at("w1", false));
    hook.rerender(at("w1"));
    expect(looks).toHaveLength(3);
    await looks[2].answer(story(true));
    await looks[0].answer(story(true, "w9"));
    await looks[1].answer(story(false));
    expect(hook.result.current).toMatchObject({ known: true, story: { answers: true, servedBy: null } });
  });

  it("is looked at again when the service starts or stops counting as running, not at every render", async () => {
    const hook = renderHook(usePortStory, { initialProps: at("w1", false) });
    await looks[0].answer(story(false));
    hook.rerender(at("w1", false));
    expect(looks).toHaveLength(1);
    hook.rerender(at("w1", true));
    expect(hook.result.current.known).toBe(false);
    expect(looks).toHaveLength(2);
    await looks[1].answer(story(true));
    expect(hook.result.current.story?.answers).toBe(true);
  });

  it.each([
    { found: "nothing answering", answers: false, looksAgain: true },
    { found: "a backend answering", answers: true, looksAgain: false },
  ])("where the last look found $found, an answer of the heartbeat looks again: $looksAgain", async ({ answers, looksAgain }) => {
    const hook = renderHook(usePortStory, { initialProps: at("w1") });
    await looks[0].answer(story(answers));
    act(() => hook.result.current.answered());
    expect(looks).toHaveLength(looksAgain ? 2 : 1);
  });

  it("has nothing to look at outside this machine's workspaces", () => {
    const hook = renderHook(usePortStory, { initialProps: { ...at("w1"), enabled: false } });
    expect(hook.result.current).toMatchObject({ known: true, story: null });
    expect(looks).toEqual([]);
  });
});
