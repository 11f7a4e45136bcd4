// Answers the platform layer reads from outside are checked where they enter: a field of the
// wrong type is left out (or fails the call), never handed on as if it were what the page needs.
import { afterEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse, type JsonBodyType } from "msw";
import { serveDuringTests } from "../test/serveDuringTests";
import { getServers, testConnection } from "./servers";
import { getAppVersion } from "./system";

const REMOTE = "http://backend.example:18900";
let health: JsonBodyType = {};
serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get("*/api/health", () => HttpResponse.json(health)),
);

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the health answer's names", () => {
  it.each<JsonBodyType>([{ x: 1 }, 7, ["1.0"], null])("reads a version %j that is not text as none", async (version) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    health = { status: "ok", version, app_name: version };
    expect(await getAppVersion()).toBe("0.0.0");
    expect(await testConnection(REMOTE)).toEqual({ ok: true, name: undefined, version: undefined });
  });

  it("reads a text version as it is", async () => {
    health = { status: "ok", version: "1.27.5", app_name: "Zelmorvin" };
    expect(await getAppVersion()).toBe("1.27.5");
    expect(await testConnection(REMOTE)).toEqual({ ok: true, name: "Zelmorvin", version: "1.27.5" });
  });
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
