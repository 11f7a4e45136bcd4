import { describe, expect, it, vi } from "vitest";
import { installKey, markUninstalled, marketSkillsFromAnswer } from "./marketModel";
import { installSkill, KeyedError } from "./skillApi";
import {
  buildEnableList,
  classifySkillError,
  isConfigComplete,
  matchesFilter,
  sourceLabel,
  toInstalledSkill,
} from "./skillModel";

const skill = (raw: Record<string, unknown>) => toInstalledSkill({ name: "s", ...raw });

describe("error classifier", () => {
  it.each([
    [new DOMException("signal timed out", "TimeoutError"), "load", "skills.errorTimeout"],
    ["HTTP POST failed (http://127.0.0.1:18900/api/skills/reload): Timeout was reached", "save", "skills.errorTimeout"],
    [new TypeError("Failed to fetch"), "install", "skills.errorNetwork"],
    ["connect ECONNREFUSED 127.0.0.1", "general", "skills.errorNetwork"],
    [new Error("HTTP 502: Bad Gateway"), "uninstall", "skills.errorServer"],
    [new Error("HTTP 5000: odd"), "reload", "skills.errorReloadFailed"],
    [new Error("HTTP 404: Not Found"), "install", "skills.errorInstallFailed"],
    [new Error("boom"), "general", "skills.errorUnknown"],
  ] as const)("%s during %s reads %s", (error, operation, key) => {
    expect(classifySkillError(error, operation)).toBe(key);
  });
});

describe("installed skills", () => {
  it("count as configured only when every required field has a non-blank value", () => {
    const configured = skill({
      config: [
        { key: "A_KEY", label: "A", required: true },
        { key: "B_KEY", label: "B", required: false },
      ],
    });
    expect(isConfigComplete(configured, { A_KEY: "  " })).toBe(false);
    expect(isConfigComplete(configured, { A_KEY: "x" })).toBe(true);
    expect(isConfigComplete(skill({ config: [] }), {})).toBe(true);
  });

  it("match the filter by folder, source and translated names, ignoring case", () => {
    const s = skill({
      name: "pdf",
      path: "C:\\skills\\Doc-Tools\\SKILL.md",
      source_url: "acme/Tools@pdf",
      name_i18n: { zh: "文档工具" },
    });
    for (const text of ["doc-tools", "ACME/tools", "文档", " PDF "]) expect(matchesFilter(s, text)).toBe(true);
    expect(matchesFilter(s, "excel")).toBe(false);
  });

  it.each([
    ["owner/repo@skill", "owner/repo"],
    ["https://github.com/owner/repo.git", "owner/repo"],
    ["https://gitee.com/owner/repo", "https://gitee.com/owner/repo"],
    [null, ""],
  ])("source %s is labelled %s", (url, label) => {
    expect(sourceLabel(url)).toBe(label);
  });

  it("enable list never names a system skill, whatever its switch says", () => {
    const skills = [skill({ name: "core", system: true }), skill({ name: "a" }), skill({ name: "b", enabled: false })];
    const list = buildEnableList(skills, { core: false, b: true, a: false }, new Date(Date.UTC(2026, 0, 2)));
    expect(list).toEqual({ version: 1, external_allowlist: ["b"], updated_at: "2026-01-02T00:00:00.000Z" });
  });
});

describe("marketplace results", () => {
  const installed = [
    skill({ name: "x", path: "/w/skills/by-folder/SKILL.md" }),
    skill({ name: "pinned", source_url: "acme/kit@pinned" }),
  ];

  it("build the install source and tell which are installed", () => {
    const results = marketSkillsFromAnswer(
      {
        skills: [
          { id: 1, skillId: "by-folder", name: "Folder", source: "", installs: 1200 },
          { id: 2, skillId: "pinned", name: "Pinned", source: "other/kit", installs: "many" },
          { id: 3, skillId: "pinned", name: "Pinned", source: "acme/kit" },
        ],
      },
      installed,
    );
    expect(results.map((r) => [r.url, r.installed, r.installs])).toEqual([
      ["by-folder", true, 1200],
      ["other/kit@pinned", false, undefined],
      ["acme/kit@pinned", true, undefined],
    ]);
    expect(installKey(results[1])).toBe("other/kit@pinned");
  });

  it("forget an uninstalled skill by its id or by its install source", () => {
    const results = marketSkillsFromAnswer(
      { skills: [{ skillId: "a", source: "o/r" }, { skillId: "b", source: "o/r" }, { skillId: "c" }] },
      [],
    ).map((r) => ({ ...r, installed: true }));
    expect(markUninstalled(results, "c", "o/r@b").map((r) => r.installed)).toEqual([true, false, false]);
  });
});

describe("installing", () => {
  it("refuses a link without a running backend, workspace or Python environment, sending nothing", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    const source = { apiBaseUrl: "http://127.0.0.1:18900", serviceRunning: false, dataMode: "local" as const, venvDir: "/r/venv", currentWorkspaceId: null };
    await expect(installSkill(source, "owner/repo", "link")).rejects.toEqual(new KeyedError("skills.envNotReady"));
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
  });
});
