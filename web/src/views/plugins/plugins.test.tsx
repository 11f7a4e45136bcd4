import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import PluginsView from "./PluginsView";
import { isSecretKey, isUnavailable, type PluginRecord } from "./pluginsModel";
import { HttpStatusError, Refused } from "../../platform";

initI18n("en");

const BASE = "http://127.0.0.1:18900";
let listStatus: number;
let plugins: PluginRecord[];
const requests: Array<{ method: string; path: string; body?: unknown }> = [];

const weather: PluginRecord = {
  id: "weather",
  name: "Weather",
  version: "1.2.0",
  type: "python",
  category: "tool",
  has_icon: true,
  has_config_schema: true,
  permission_level: "advanced",
  permissions: ["tools.register", "memory.read", "channel.send"],
  granted_permissions: ["channel.send"],
  pending_permissions: ["memory.read"],
};
const schema = {
  properties: {
    mode: { type: "string", enum: ["a", "b", "c"], default: "a" },
    api_key: { title: "API key" },
    tokens: { type: "integer" },
    cities: { type: "array" },
    extra: { title: "Extra", "x-visible-when": { mode: ["a", "b"] } },
  },
  required: ["api_key"],
};

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/plugins/list`, () => {
    requests.push({ method: "GET", path: "/api/plugins/list" });
    if (listStatus !== 200) return new HttpResponse("Not Found", { status: listStatus });
    return HttpResponse.json({ plugins, failed: { broken: "SyntaxError" } });
  }),
  http.get(`${BASE}/api/plugins/weather/readme`, () => {
    requests.push({ method: "GET", path: "/api/plugins/weather/readme" });
    return HttpResponse.json({ readme: "# Weather\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n<img src=x onerror=alert(1)>" });
  }),
  http.get(`${BASE}/api/plugins/weather/icon`, () => new HttpResponse("no", { status: 404 })),
  http.get(`${BASE}/api/plugins/weather/schema`, () => HttpResponse.json({ schema })),
  http.get(`${BASE}/api/plugins/weather/config`, () => HttpResponse.json({ api_key: "k" })),
  http.all(`${BASE}/api/plugins/*`, async ({ request }) => {
    const text = await request.text();
    requests.push({ method: request.method, path: new URL(request.url).pathname, body: text ? JSON.parse(text) : undefined });
    return HttpResponse.json({ ok: true });
  }),
);

beforeEach(() => {
  listStatus = 200;
  plugins = [weather];
  requests.length = 0;
});
afterEach(() => server.resetHandlers());

const renderView = () => render(<PluginsView {...({ visible: true, httpApiBase: BASE } as unknown as ViewProps)} />);
const changes = () => requests.filter((r) => r.method !== "GET");

describe("plug-in settings rules", () => {
  it.each([
    ["db_password", true],
    ["client_secret", true],
    ["bot_token", true],
    ["access_token", true],
    ["api_key", true],
    ["sign_key", true],
    ["tokens", false],
    ["keyword", false],
  ])("masks %s: %s", (key, masked) => expect(isSecretKey(key)).toBe(masked));
});

describe("a backend without plug-ins", () => {
  it.each<[string, unknown, boolean]>([
    ["a 404 answer", new HttpStatusError(404, "Not Found"), true],
    ["a 404 answer with words", new HttpStatusError(404, '{"detail": "no such route"}'), true],
    ["another status whose text names a 404", new HttpStatusError(502, "HTTP 404 from the upstream"), false],
    ["a message that begins with the text of a 404", new Error("HTTP 404: Not Found"), false],
    ["a refusal in words that name a 404", new Refused("HTTP 404 from the index"), false],
  ])("is told by the status of the answer, not its text: %s", (_name, error, unavailable) => {
    expect(isUnavailable(error)).toBe(unavailable);
  });
});

describe("PluginsView", () => {
  it("shows only the not-available banner when the backend has no plug-in system", async () => {
    listStatus = 404;
    renderView();
    expect(await screen.findByText("Plugin system requires backend v1.28+. Please upgrade and retry.")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("Plugin URL or local path"), { target: { value: "https://x/p.zip" } });
    expect(screen.getByRole("button", { name: "Install" })).toBeDisabled();
    expect(screen.queryByText(/No plugins installed/)).not.toBeInTheDocument();
  });

  it("lists plug-ins with the pending banner, falls back to the type symbol and grants with a reload", async () => {
    renderView();
    const card = await screen.findByTestId("plugin-weather");
    expect(within(card).getByText("v1.2.0 · Tools")).toBeInTheDocument();
    fireEvent.error(card.querySelector("img")!);
    expect(within(card).getByTestId("plugin-symbol")).toBeInTheDocument();
    expect(screen.getByTestId("pending-banner")).toHaveTextContent("Weather: Read Memory");
    expect(screen.getByText("broken").parentElement).toHaveTextContent("broken: SyntaxError");

    fireEvent.click(within(card).getByRole("button", { name: "Permissions" }));
    expect(within(screen.getByTestId("perm-tools.register")).getByText("Automatic")).toBeInTheDocument();
    fireEvent.click(within(screen.getByTestId("perm-channel.send")).getByRole("button", { name: "Revoke" }));
    await waitFor(() => expect(changes()).toHaveLength(1));
    expect(changes()[0]).toEqual({ method: "POST", path: "/api/plugins/weather/permissions/revoke", body: { permissions: ["channel.send"], reload: true } });
    await waitFor(() => expect(requests.filter((r) => r.path === "/api/plugins/list")).toHaveLength(2));

    fireEvent.click(screen.getByRole("button", { name: "Grant all" }));
    await waitFor(() => expect(changes()).toHaveLength(2));
    expect(changes()[1].body).toEqual({ permissions: ["memory.read"], reload: true });
  });

  it("builds the settings form from the schema and saves the values", async () => {
    renderView();
    const card = await screen.findByTestId("plugin-weather");
    fireEvent.click(within(card).getByRole("button", { name: "Settings" }));
    const form = await screen.findByTestId("plugin-settings");
    expect(within(form).getByLabelText("api_key")).toHaveAttribute("type", "password");
    expect(within(form).getByLabelText("tokens")).toHaveAttribute("type", "number");
    expect(within(form).getByLabelText("extra")).toBeInTheDocument();
    fireEvent.change(within(form).getByLabelText("mode"), { target: { value: "c" } });
    expect(within(form).queryByLabelText("extra")).not.toBeInTheDocument();
    fireEvent.change(within(form).getByLabelText("cities"), { target: { value: "a, ,b" } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByText("Configuration saved")).toBeInTheDocument());
    expect(changes()[0]).toEqual({ method: "PUT", path: "/api/plugins/weather/config", body: { api_key: "k", mode: "c", cities: ["a", "b"] } });
  });

  it("removing a plug-in drops it and closes its open panel; failures go to the banner", async () => {
    renderView();
    const card = await screen.findByTestId("plugin-weather");
    fireEvent.click(within(card).getByRole("button", { name: "Disable" }));
    await waitFor(() => expect(within(card).getByRole("button", { name: "Enable" })).toBeInTheDocument());
    fireEvent.click(within(card).getByRole("button", { name: "Settings" }));
    await screen.findByTestId("plugin-settings");
    fireEvent.click(within(card).getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(screen.queryByTestId("plugin-weather")).not.toBeInTheDocument());
    expect(changes().map((r) => `${r.method} ${r.path}`)).toEqual(["POST /api/plugins/weather/disable", "DELETE /api/plugins/weather"]);

    server.use(http.post(`${BASE}/api/plugins/install`, () => new HttpResponse("bad source", { status: 400 })));
    fireEvent.change(screen.getByPlaceholderText("Plugin URL or local path"), { target: { value: " ./p " } });
    fireEvent.keyDown(screen.getByPlaceholderText("Plugin URL or local path"), { key: "Enter" });
    expect(await screen.findByRole("alert")).toHaveTextContent("The plug-in was not installed: bad source");
  });

  it("shows the documentation as Markdown without raw HTML and fetches it once", async () => {
    plugins = [{ ...weather, has_readme: true }];
    renderView();
    const card = await screen.findByTestId("plugin-weather");
    fireEvent.click(within(card).getByRole("button", { name: "Docs" }));
    const docs = await screen.findByTestId("plugin-docs");
    await waitFor(() => expect(docs.querySelector("table")).not.toBeNull());
    expect(docs.querySelector("img")).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: "Docs" }));
    fireEvent.click(within(card).getByRole("button", { name: "Docs" }));
    expect(requests.filter((r) => r.path.endsWith("/readme"))).toHaveLength(1);
  });
});
