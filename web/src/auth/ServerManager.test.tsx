// The mobile shell's server list: another server becomes the active one only once it answered.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { addServer, getActiveServerId, getServers, setActiveServer } from "../platform";
import { serveDuringTests } from "../test/serveDuringTests";
import { ServerManager } from "./ServerManager";
import { EVENT_WAIT } from "../test/eventWait";

const HOME = "http://home.test:18900";
const OFFICE = "http://office.test:18900";
let officeUp = false;
/** How the office refuses while it is not up. */
let refusal: () => Response = () => HttpResponse.error();
serveDuringTests(
  http.get(`${HOME}/api/health`, () => HttpResponse.json({ status: "ok" })),
  http.get(`${OFFICE}/api/health`, () => (officeUp ? HttpResponse.json({ status: "ok" }) : refusal())),
);

initI18n("en");

beforeEach(() => {
  localStorage.clear();
  officeUp = false;
});
afterEach(() => localStorage.clear());

describe("the server list", () => {
  it.each<[string, () => Response, string]>([
    ["does not answer", () => HttpResponse.error(), "Cannot reach the server"],
    ["refuses in its words", () => HttpResponse.json({ detail: "down for maintenance" }, { status: 503 }), "The server did not accept the connection: down for maintenance"],
    ["refuses with a proxy's page", () => HttpResponse.html("<html><h1>502 Bad Gateway</h1></html>", { status: 502 }), "The server answered with an error; not connected"],
  ])("keeps the current server and its session when the chosen one %s, says so in words, and switches once it answers", async (_how, refuse, told) => {
    refusal = refuse;
    const home = addServer("Home", HOME);
    addServer("Office", OFFICE);
    setActiveServer(home.id);
    localStorage.setItem("zelmorvin_access_token", "home.e30.token");
    const onConnect = vi.fn();
    render(<ServerManager activeServerId={home.id} openAsList onConnect={onConnect} />);

    fireEvent.click(screen.getByText("Office"));
    expect(await screen.findByRole("alert")).toHaveTextContent(told);
    expect(screen.getByRole("alert").textContent).not.toMatch(/HTTP|<|\{/);
    expect(onConnect).not.toHaveBeenCalled();
    expect(getActiveServerId()).toBe(home.id);
    expect(localStorage.getItem("zelmorvin_access_token")).toBe("home.e30.token");

    officeUp = true;
    fireEvent.click(screen.getByText("Office"));
    await vi.waitFor(() => expect(onConnect).toHaveBeenCalledTimes(1), EVENT_WAIT);
    const office = getServers().find((server) => server.name === "Office")!;
    expect(onConnect).toHaveBeenCalledWith(expect.objectContaining({ id: office.id, url: OFFICE }));
    expect(getActiveServerId()).toBe(office.id);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
