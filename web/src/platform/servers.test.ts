import { describe, expect, it } from "vitest";
import { addServer, getActiveServer, getServers, normalizeServerUrl, removeServer, updateServer } from "./servers";

describe("server list", () => {
  it.each([
    ["  192.168.1.5:18900/ ", "http://192.168.1.5:18900"],
    ["HTTPS://host.example//", "HTTPS://host.example"],
    ["", ""],
  ])("normalises %j to %j", (raw, expected) => {
    expect(normalizeServerUrl(raw)).toBe(expected);
  });

  it("keeps the active server when others go and falls back to the first remaining one", () => {
    const home = addServer("家里", "10.0.0.2:18900/");
    const office = addServer("", "office.example:18900");
    expect(office.name).toBe("http://office.example:18900");
    expect(getActiveServer()?.id).toBe(office.id);
    updateServer(home.id, { url: "10.0.0.3:18900" });
    expect(getServers()[0].url).toBe("http://10.0.0.3:18900");
    removeServer(office.id);
    expect(getActiveServer()?.id).toBe(home.id);
    removeServer(home.id);
    expect(getActiveServer()).toBeNull();
    expect(localStorage.getItem("zelmorvin_active_server")).toBeNull();
  });
});
