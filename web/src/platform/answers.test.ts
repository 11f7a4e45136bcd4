// Answers the platform layer reads from outside are checked where they enter: a field of the
// wrong type is left out (or fails the call), never handed on as if it were what the page needs.
import { afterEach, describe, expect, it, vi } from "vitest";
import { getServers } from "./servers";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the stored server list", () => {
  it("keeps only the entries that are servers", () => {
    const good = { id: "a", name: "Home", url: "http://10.0.0.2:18900", addedAt: 1 };
    localStorage.setItem("zelmorvin_servers", JSON.stringify([null, 3, "x", { id: "b" }, good]));
    expect(getServers()).toEqual([good]);
  });

  it("reads a list that is not a list as none", () => {
    localStorage.setItem("zelmorvin_servers", JSON.stringify({ id: "a" }));
    expect(getServers()).toEqual([]);
  });
});
