import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import SkillsView from "./SkillsView";

const page = vi.hoisted(() => ({ toastSuccess: vi.fn(), toastError: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
}));

// Each skill whose content call has settled, noted before the dialog's own handler runs.
const contentSettled = vi.hoisted(() => [] as string[]);
vi.mock("./skillApi", async (importOriginal) => {
  const real = await importOriginal<typeof import("./skillApi")>();
  return {
    ...real,
    fetchSkillContent: (...args: Parameters<typeof real.fetchSkillContent>) => {
      const call = real.fetchSkillContent(...args);
      void call.finally(() => contentSettled.push(args[1])).catch(() => undefined);
      return call;
    },
  };
});

vi.setConfig({ testTimeout: 20_000 });
initI18n("en");

const BASE = "http://127.0.0.1:18900";
const posts: Array<{ path: string; body: unknown }> = [];
let listed: unknown[] = [];
const record = (path: string) =>
  http.post(`${BASE}${path}`, async ({ request }) => {
    posts.push({ path, body: await request.json() });
    return HttpResponse.json({});
  });
const server = serveDuringTests(
  http.get(`${BASE}/api/skills`, () => HttpResponse.json({ skills: listed })),
  http.get(`${BASE}/api/config/env`, () => HttpResponse.json({ env: {} })),
  http.get("https://skills.sh/api/search", () => HttpResponse.json({ skills: [] })),
  record("/api/config/skills"),
  record("/api/skills/reload"),
  record("/api/config/env"),
);

beforeEach(() => {
  contentSettled.length = 0;
  posts.length = 0;
  page.toastSuccess.mockReset();
  page.toastError.mockReset();
  listed = [
    { skill_id: "core", name: "core", system: true, path: "/s/core/SKILL.md" },
    { skill_id: "alpha", name: "alpha", description: "first", path: "/s/alpha/SKILL.md" },
    { skill_id: "beta", name: "beta", enabled: false, path: "/s/beta/SKILL.md" },
  ];
});
afterEach(() => server.resetHandlers());

function renderView(overrides: Partial<ViewProps> = {}) {
  const props = {
    apiBaseUrl: BASE,
    httpApiBase: BASE,
    serviceRunning: true,
    shouldUseHttpApi: true,
    dataMode: "remote",
    currentWorkspaceId: null,
    venvDir: "",
    visible: true,
    ...overrides,
  } as unknown as ViewProps;
  return render(<SkillsView {...props} />);
}

const card = (id: string) => screen.findByTestId(`skill-card-${id}`);

describe("skills view", () => {
  it("shows a failed list as a failure, not as no skills, after Refresh too, until a read goes well", async () => {
    server.use(http.get(`${BASE}/api/skills`, () => HttpResponse.text("down", { status: 500 })));
    renderView();
    expect(await screen.findByRole("alert")).toHaveTextContent("Internal server error");
    expect(screen.queryByText("No skills installed")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Refresh/ }));
    await waitFor(() => expect(posts.map((p) => p.path)).toContain("/api/skills/reload"));
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    expect(screen.queryByText("No skills installed")).toBeNull();
    expect(page.toastSuccess).not.toHaveBeenCalled();

    server.resetHandlers();
    fireEvent.click(within(screen.getByRole("alert")).getByRole("button", { name: "Retry" }));
    expect(await card("alpha")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("saves the enable list without system skills, then reloads", async () => {
    renderView();
    fireEvent.click(within(await card("alpha")).getByRole("switch"));
    fireEvent.click(within(await card("beta")).getByRole("switch"));
    fireEvent.click(within(await card("core")).getByRole("switch"));
    fireEvent.click(within(await screen.findByTestId("unsaved-bar")).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByTestId("unsaved-bar")).toBeNull());
    const saved = posts.find((p) => p.path === "/api/config/skills")?.body as { content: { external_allowlist: string[] } };
    expect(saved.content.external_allowlist).toEqual(["beta"]);
    await waitFor(() => expect(posts.map((p) => p.path)).toContain("/api/skills/reload"));
  });

  it("keeps the unsaved changes when saving the enable list fails", async () => {
    server.use(http.post(`${BASE}/api/config/skills`, () => HttpResponse.json({ error: "disk full" })));
    renderView();
    fireEvent.click(within(await card("alpha")).getByRole("switch"));
    fireEvent.click(within(await screen.findByTestId("unsaved-bar")).getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The skills' switches were not saved: disk full");
    expect(screen.getByTestId("unsaved-bar")).toBeInTheDocument();
  });

  it("shows only the last opened skill's content", async () => {
    let releaseAlpha!: () => void;
    const alphaHeld = new Promise<void>((resolve) => (releaseAlpha = resolve));
    server.use(
      http.get(`${BASE}/api/skills/content/alpha`, async () => {
        await alphaHeld;
        return HttpResponse.json({ content: "ALPHA BODY" });
      }),
      http.get(`${BASE}/api/skills/content/beta`, () => HttpResponse.json({ content: "BETA BODY" })),
    );
    renderView();
    fireEvent.click(within(await card("alpha")).getByRole("button", { name: /View/ }));
    fireEvent.click(within(await card("beta")).getByRole("button", { name: /View/ }));
    const dialog = await screen.findByRole("dialog");
    await within(dialog).findByText("BETA BODY");
    releaseAlpha();
    // The stale answer has reached the dialog (its handler runs right after this note).
    await waitFor(() => expect(contentSettled).toContain("alpha"));
    expect(within(dialog).getByText("BETA BODY")).toBeInTheDocument();
    expect(within(dialog).queryByText("ALPHA BODY")).toBeNull();
  });

  it("enables Save & Reload only once the text differs, and saves the edited content", async () => {
    let putBody: unknown = null;
    server.use(
      http.get(`${BASE}/api/skills/content/alpha`, () => HttpResponse.json({ content: "old" })),
      http.put(`${BASE}/api/skills/content/alpha`, async ({ request }) => {
        putBody = await request.json();
        return HttpResponse.json({ ok: true });
      }),
    );
    renderView();
    fireEvent.click(within(await card("alpha")).getByRole("button", { name: /View/ }));
    const dialog = await screen.findByRole("dialog");
    await within(dialog).findByText("old");
    fireEvent.click(within(dialog).getByRole("button", { name: "Edit" }));
    const save = within(dialog).getByRole("button", { name: /Save & Reload/ });
    expect(save).toBeDisabled();
    const area = within(dialog).getByRole("textbox");
    fireEvent.change(area, { target: { value: "new" } });
    expect(save).toBeEnabled();
    fireEvent.change(area, { target: { value: "old" } });
    expect(save).toBeDisabled();
    fireEvent.change(area, { target: { value: "new" } });
    fireEvent.click(save);
    await within(dialog).findByText("new");
    expect(putBody).toEqual({ content: "new" });
    expect(page.toastSuccess).toHaveBeenCalledWith("Skill content saved");
  });

  it("saves a skill's configuration with the defaults of untouched fields", async () => {
    listed = [
      {
        skill_id: "mail",
        name: "mail",
        path: "/s/mail/SKILL.md",
        config: [
          { key: "MAIL_HOST", label: "Host", required: true },
          { key: "MAIL_PORT", label: "Port", type: "number", default: 587 },
          { key: "MAIL_TLS", label: "TLS", type: "bool", default: true },
        ],
      },
    ];
    renderView();
    const mail = await card("mail");
    expect(within(mail).getByText("Config incomplete")).toBeInTheDocument();
    fireEvent.click(within(mail).getByRole("button", { name: "Configure" }));
    const host = within(mail).getByLabelText(/Host/);
    fireEvent.change(host, { target: { value: "smtp.example.org" } });
    fireEvent.blur(host);
    fireEvent.click(within(mail).getByRole("button", { name: "Save config to .env" }));
    await waitFor(() => expect(posts.some((p) => p.path === "/api/config/env")).toBe(true));
    expect(posts.find((p) => p.path === "/api/config/env")?.body).toEqual({
      entries: { MAIL_HOST: "smtp.example.org", MAIL_PORT: "587", MAIL_TLS: "true" },
      delete_keys: [],
    });
    expect(within(mail).getByText("Config complete")).toBeInTheDocument();
  });

  it("edits and saves the shell's .env draft, not one of its own", async () => {
    listed = [{ skill_id: "mail", name: "mail", path: "/s/mail/SKILL.md", config: [{ key: "MAIL_HOST", label: "Host", required: true }] }];
    let draft: Record<string, string> = { MAIL_HOST: "smtp.shell.example" };
    const env = {
      envDraft: draft,
      setEnvDraft: vi.fn((update: unknown) => {
        draft = typeof update === "function" ? (update as (d: typeof draft) => typeof draft)(draft) : (update as typeof draft);
      }),
      setEnvWritten: vi.fn(),
      secretShown: {},
      setSecretShown: vi.fn(),
      ensureEnvLoaded: vi.fn(async () => draft),
      saveEnvKeys: vi.fn(async () => undefined),
      resetEnvLoaded: vi.fn(),
      markEnvLoaded: vi.fn(),
      envRead: { owner: "__remote__", loaded: true, failure: null },
    };
    renderView({ env });
    const mail = await card("mail");
    expect(within(mail).getByText("Config complete")).toBeInTheDocument();
    fireEvent.click(within(mail).getByRole("button", { name: "Configure" }));
    expect(within(mail).getByLabelText(/Host/)).toHaveValue("smtp.shell.example");
    fireEvent.click(within(mail).getByRole("button", { name: "Save config to .env" }));
    await waitFor(() => expect(env.saveEnvKeys).toHaveBeenCalledWith(["MAIL_HOST"]));
    expect(posts.some((p) => p.path === "/api/config/env")).toBe(false);
  });

  it("an empty marketplace says so, not that no skills are installed", async () => {
    server.use(
      http.get("https://skills.sh/api/search", () => HttpResponse.json({ skills: [] })),
      http.get(`${BASE}/api/skills/marketplace`, () => HttpResponse.json({ skills: [] })),
    );
    renderView();
    await card("alpha");
    fireEvent.click(screen.getByRole("tab", { name: /Marketplace/ }));
    expect(await screen.findByText("Nothing to show from the marketplace yet. Search for a skill by name or topic.")).toBeInTheDocument();
    expect(screen.queryByText("No skills installed")).toBeNull();
  });

  it("counts an already installed search result as installed and shows the installed tab", async () => {
    server.use(
      http.get("https://skills.sh/api/search", ({ request }) =>
        HttpResponse.json({
          skills: [{ id: "1", skillId: "gamma", name: "gamma", source: new URL(request.url).searchParams.get("q") }],
        }),
      ),
      http.get(`${BASE}/api/skills/marketplace`, () => HttpResponse.text("no", { status: 502 })),
      http.post(`${BASE}/api/skills/install`, () => HttpResponse.json({ error: "该技能已安装" })),
    );
    renderView();
    await card("alpha");
    fireEvent.click(screen.getByRole("tab", { name: /Marketplace/ }));
    const result = await screen.findByTestId("market-result");
    expect(within(result).getByText("agent@gamma")).toBeInTheDocument();
    fireEvent.click(within(result).getByRole("button", { name: /Install/ }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("This skill is already installed"));
    expect(screen.getByRole("tab", { name: /Installed/ })).toHaveAttribute("aria-selected", "true");
    expect(page.toastError).not.toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("counts an already installed link as done even when the list cannot be reloaded", async () => {
    server.use(
      http.get(`${BASE}/api/skills/marketplace`, () => HttpResponse.text("no", { status: 502 })),
      http.get("https://skills.sh/api/search", () => HttpResponse.json({ skills: [] })),
      http.post(`${BASE}/api/skills/install`, () => HttpResponse.json({ error: "already installed" })),
    );
    renderView();
    await card("alpha");
    server.use(http.get(`${BASE}/api/skills`, () => HttpResponse.text("down", { status: 500 })));
    fireEvent.click(screen.getByRole("tab", { name: /Marketplace/ }));
    const field = screen.getByPlaceholderText("owner/repo or a GitHub/Gitee URL");
    fireEvent.change(field, { target: { value: "owner/repo" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("This skill is already installed"));
    expect(screen.getByRole("tab", { name: /Installed/ })).toHaveAttribute("aria-selected", "true");
    expect(page.toastError).not.toHaveBeenCalled();
  });

  it("tells another version of a skill in the way as a failed install, never as one done", async () => {
    const refusal =
      "技能 alpha 已有另一版本 (another version of skill alpha is installed, with other files than this source holds): uninstall it to install these";
    server.use(
      http.get("https://skills.sh/api/search", () => HttpResponse.json({ skills: [] })),
      http.post(`${BASE}/api/skills/install`, () => HttpResponse.json({ error: refusal })),
    );
    renderView();
    await card("alpha");
    fireEvent.click(screen.getByRole("tab", { name: /Marketplace/ }));
    const field = screen.getByPlaceholderText("owner/repo or a GitHub/Gitee URL");
    fireEvent.change(field, { target: { value: "https://example.com/pack.zip?version=2" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(page.toastError).toHaveBeenCalled());
    expect(JSON.stringify(vi.mocked(page.toastError).mock.calls)).toContain("another version of skill alpha");
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });

  it("uninstalls after the confirmation, naming the skill by its Chinese name", async () => {
    listed[1] = { ...(listed[1] as object), name_i18n: { zh: "阿尔法", en: "Alpha" } };
    server.use(record("/api/skills/uninstall"));
    renderView();
    fireEvent.click(within(await card("alpha")).getByRole("button", { name: "Uninstall" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent('Are you sure you want to uninstall "阿尔法"?');
    expect(within(await card("core")).queryByRole("button", { name: "Uninstall" })).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Uninstall" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith('Skill "阿尔法" has been uninstalled'));
    expect(posts.find((p) => p.path === "/api/skills/uninstall")?.body).toEqual({ skill_id: "alpha" });
  });
});
