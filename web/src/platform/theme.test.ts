import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { EVENT_WAIT } from "../test/eventWait";

let systemDark = false;
const schemeListeners: Array<() => void> = [];

function stubSystemScheme(dark: boolean) {
  systemDark = dark;
  schemeListeners.length = 0;
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return query.includes("dark") && systemDark;
    },
    addEventListener: (_type: string, listener: () => void) => schemeListeners.push(listener),
  }));
}

const theme = () => document.documentElement.getAttribute("data-theme");

describe("theme", () => {
  let shell: FakeShell | undefined;
  afterEach(() => shell?.uninstall());

  it("applies the stored preference and follows the system only while it is 'system'", async () => {
    stubSystemScheme(true);
    vi.resetModules();
    const themes = await import("./theme");
    themes.initTheme();
    expect(themes.getThemePreference()).toBe("system");
    expect(theme()).toBe("dark");

    systemDark = false;
    schemeListeners.forEach((listener) => listener());
    expect(theme()).toBe("light");

    const changes: unknown[] = [];
    window.addEventListener(themes.THEME_CHANGE_EVENT, (event) => changes.push((event as CustomEvent).detail));
    themes.setThemePreference("dark");
    expect(localStorage.getItem("zelmorvin-theme-pref")).toBe("dark");
    expect(theme()).toBe("dark");
    systemDark = false;
    schemeListeners.forEach((listener) => listener());
    expect(theme()).toBe("dark");
    expect(changes).toEqual(["dark"]);
  });

  it("reads a stored light preference at start and ignores unknown values", async () => {
    stubSystemScheme(true);
    vi.resetModules();
    const themes = await import("./theme");
    localStorage.setItem("zelmorvin-theme-pref", "light");
    themes.initTheme();
    expect(theme()).toBe("light");
    localStorage.setItem("zelmorvin-theme-pref", "purple");
    expect(themes.getThemePreference()).toBe("system");
  });

  it("sets the native window theme in the desktop shell (none for 'system')", async () => {
    stubSystemScheme(false);
    vi.resetModules();
    shell = installFakeShell(() => null);
    const themes = await import("./theme");
    themes.setThemePreference("dark");
    themes.setThemePreference("system");
    await vi.waitFor(() => expect(shell!.posted).toHaveLength(2), EVENT_WAIT);
    expect(shell.posted.map((m) => [m.cmd, m.payload])).toEqual([
      ["plugin:window|set_theme", { theme: "dark" }],
      ["plugin:window|set_theme", { theme: null }],
    ]);
    expect(theme()).toBe("light");
  });
});
