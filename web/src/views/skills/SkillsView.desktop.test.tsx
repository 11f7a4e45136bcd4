import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell, type CommandTable } from "../../test/commandTable";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";

vi.setConfig({ testTimeout: 20_000 });

const BASE = "http://127.0.0.1:18900";
const installs: unknown[] = [];
let listAnswer = () => HttpResponse.json({ skills: [{ skill_id: "alpha", name: "alpha", path: "/w/alpha/SKILL.md" }] });
const server = serveDuringTests(
  http.get(`${BASE}/api/skills`, () => listAnswer()),
  http.get(`${BASE}/api/config/env`, () => HttpResponse.json({ env: {} })),
  http.post(`${BASE}/api/skills/install`, async ({ request }) => {
    installs.push(await request.json());
    return HttpResponse.text("request cancelled by the relay", { status: 499 });
  }),
);

let desktop: CommandShell;
afterEach(() => {
  removeCommands();
  server.resetHandlers();
  installs.length = 0;
});

async function renderDesktop(commands: CommandTable) {
  desktop = installCommands({ workspace_read_file: () => "", ...commands });
  const { initI18n } = await import("../../i18n");
  initI18n("en");
  const { default: SkillsView } = await import("./SkillsView");
  const props = {
    apiBaseUrl: BASE,
    httpApiBase: BASE,
    serviceRunning: true,
    shouldUseHttpApi: true,
    dataMode: "local",
    currentWorkspaceId: "w1",
    venvDir: "/r/venv",
    visible: true,
  } as unknown as ViewProps;
  render(<SkillsView {...props} />);
}

describe("skills view in the desktop shell", () => {
  it("says the list ran out of time when the bridge gives no answer within the request limit, as the other views do", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      listAnswer = () => HttpResponse.error();
      // the bridge's run never answers
      await renderDesktop({ zelmorvin_list_skills: () => new Promise(() => undefined) });
      await waitFor(() => expect(desktop.calls("zelmorvin_list_skills")).toHaveLength(1));
      expect(screen.queryByRole("alert")).toBeNull();
      await vi.advanceTimersByTimeAsync(10_000);
      expect(await screen.findByRole("alert")).toHaveTextContent("The service did not answer in time");
      expect(screen.getByRole("button", { name: /Retry/ })).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("falls back to the bridge's list when the backend's fails", async () => {
    listAnswer = () => HttpResponse.text("oops", { status: 500 });
    await renderDesktop({
      zelmorvin_list_skills: () => JSON.stringify({ skills: [{ skill_id: "from-bridge", name: "from-bridge" }] }),
    });
    await screen.findByTestId("skill-card-from-bridge");
    expect(desktop.calls("zelmorvin_list_skills")[0].payload).toEqual({ venvDir: "/r/venv", workspaceId: "w1" });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the backend's failure when the bridge fails too", async () => {
    listAnswer = () => HttpResponse.text("Internal Server Error", { status: 500 });
    await renderDesktop({
      zelmorvin_list_skills: () => {
        throw new Error("python failed");
      },
    });
    expect(await screen.findByRole("alert")).toHaveTextContent(/Internal server error/);
  });

  it("imports a local folder through the bridge when the backend cancels the request", async () => {
    listAnswer = () => HttpResponse.json({ skills: [{ skill_id: "alpha", name: "alpha" }] });
    await renderDesktop({
      "plugin:dialog|open": () => "/home/u/my-skill",
      zelmorvin_install_skill: () => "",
    });
    fireEvent.click(await screen.findByRole("button", { name: /Import Local/ }));
    await waitFor(() => expect(desktop.calls("zelmorvin_install_skill")).toHaveLength(1));
    expect(installs).toEqual([{ url: "/home/u/my-skill" }]);
    expect(desktop.calls("zelmorvin_install_skill")[0].payload).toEqual({
      venvDir: "/r/venv",
      workspaceId: "w1",
      url: "/home/u/my-skill",
    });
    expect(desktop.calls("plugin:dialog|open")[0].payload).toMatchObject({
      options: { directory: true, title: "Choose a skill folder" },
    });
  });

  it("takes a skill as the bridge lists it: one installed is external, off as listed, and can be uninstalled", async () => {
    listAnswer = () => HttpResponse.error();
    // its file says it is the system's; the bridge lists it as what it is, an installed skill
    const installed = { skill_id: "core", name: "core", system: false, enabled: false, path: "/w/core/SKILL.md" };
    await renderDesktop({ zelmorvin_list_skills: () => JSON.stringify({ skills: [installed] }) });
    const shown = await screen.findByTestId("skill-card-core");
    expect(shown).toHaveTextContent("External");
    expect(within(shown).getByRole("switch")).not.toBeChecked();
    expect(within(shown).getByRole("button", { name: "Uninstall" })).toBeInTheDocument();
  });

  it("writes the enable list to the workspace as indented JSON when the backend is not used", async () => {
    await renderDesktop({ workspace_write_file: () => null });
    const { saveEnableList } = await import("./skillApi");
    const list = { version: 1 as const, external_allowlist: ["alpha"], updated_at: "2026-01-01T00:00:00.000Z" };
    const source = { apiBaseUrl: BASE, serviceRunning: false, dataMode: "local" as const, venvDir: "/r/venv", currentWorkspaceId: "w1" };
    await saveEnableList(source, list);
    expect(desktop.calls("workspace_write_file")[0].payload).toEqual({
      workspaceId: "w1",
      relativePath: "data/skills.json",
      content: `${JSON.stringify(list, null, 2)}\n`,
    });
  });
});
