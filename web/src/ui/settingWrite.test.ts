// Two settings switched as one change: a failure puts back what it must while the page is still
// where the writes went, and nothing at all once the page has moved on (the switch came while a
// write was out). The settings here show their values without a place of their own, so only the
// helper's own check keeps a put-back from landing at the place the page went to.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { initI18n } from "../i18n";
import { writeBothShown } from "./settingWrite";

const toasts: string[] = [];
vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: (text: string) => void toasts.push(text),
}));

initI18n("en");
beforeEach(() => {
  toasts.length = 0;
});

type Failing = "first write" | "second write" | "second write and the undo";

interface Case {
  failing: Failing;
  /** Put back while the page is still where the writes went. */
  putBack: string[];
  told: RegExp;
}

const CASES: Case[] = [
  { failing: "first write", putBack: ["first:previous", "second:previous"], told: /^The change was not saved: first refused$/ },
  { failing: "second write", putBack: ["first:previous", "second:previous"], told: /^The change was not saved: second refused$/ },
  // the first stays as written and shows so; the second shows its value before
  { failing: "second write and the undo", putBack: ["second:previous"], told: /^The change was not saved, and the part of it already written could not be undone: second refused$/ },
];

async function run(failing: Failing, switchedMeanwhile: boolean) {
  let here = true;
  const shown: string[] = [];
  const fail = (what: string) => async () => {
    // the answer comes once the page went elsewhere
    if (switchedMeanwhile) here = false;
    throw new Error(what);
  };
  const ok = async () => undefined;
  const done = await writeBothShown(
    {
      show: (which) => shown.push(`first:${which}`),
      write: failing === "first write" ? fail("first refused") : ok,
      undo: failing === "second write and the undo" ? fail("undo refused") : ok,
    },
    {
      show: (which) => shown.push(`second:${which}`),
      write: failing === "first write" ? ok : fail("second refused"),
    },
    () => here,
  );
  return { done, shown };
}

describe("two settings switched as one change", () => {
  it.each(CASES)("when the $failing fails: puts back $putBack and says so", async ({ failing, putBack, told }) => {
    const { done, shown } = await run(failing, false);
    expect(done).toBe(false);
    expect(shown).toEqual(["first:next", "second:next", ...putBack]);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatch(told);
  });

  it.each(CASES)("when the $failing fails after a switch: puts nothing back at the new place, and still says so", async ({ failing, told }) => {
    const { done, shown } = await run(failing, true);
    expect(done).toBe(false);
    expect(shown).toEqual(["first:next", "second:next"]);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatch(told);
  });

  it("writes both, puts nothing back, and shows both again once written when both go through", async () => {
    const shown: string[] = [];
    const ok = async () => undefined;
    const done = await writeBothShown(
      { show: (which) => shown.push(`first:${which}`), write: ok, undo: ok },
      { show: (which) => shown.push(`second:${which}`), write: ok },
      () => true,
    );
    expect(done).toBe(true);
    // shown again: a read answered while the writes were out showed what was held before them
    expect(shown).toEqual(["first:next", "second:next", "first:next", "second:next"]);
    expect(toasts).toEqual([]);
  });
});
