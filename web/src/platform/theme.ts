// Light/dark theme: the stored preference, the root element's data-theme and,
// in the desktop shell, the native window theme.
import { IS_DESKTOP } from "./mode";

export type ThemePreference = "system" | "light" | "dark";
export type ResolvedTheme = "light" | "dark";

export const THEME_STORAGE_KEY = "zelmorvin-theme-pref";
export const THEME_CHANGE_EVENT = "zelmorvin-theme-change";
const DARK_QUERY = "(prefers-color-scheme: dark)";

function isPreference(value: unknown): value is ThemePreference {
  return value === "system" || value === "light" || value === "dark";
}

export function getThemePreference(): ThemePreference {
  try {
    const stored = localStorage.getItem(THEME_STORAGE_KEY);
    return isPreference(stored) ? stored : "system";
  } catch {
    return "system";
  }
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  if (preference === "system") return systemPrefersDark() ? "dark" : "light";
  return preference;
}

export function applyTheme(preference: ThemePreference): void {
  document.documentElement.setAttribute("data-theme", resolveTheme(preference));
  if (IS_DESKTOP) {
    import("./shell/window")
      .then((win) => win.setTheme(preference === "system" ? null : preference))
      .catch(() => undefined);
  }
}

export function setThemePreference(preference: ThemePreference): void {
  try {
    localStorage.setItem(THEME_STORAGE_KEY, preference);
  } catch {
    // the choice still applies for this page
  }
  applyTheme(preference);
  window.dispatchEvent(new CustomEvent(THEME_CHANGE_EVENT, { detail: preference }));
}

/** Applies the stored preference and follows the system scheme while the preference is "system". */
export function initTheme(): void {
  applyTheme(getThemePreference());
  try {
    window.matchMedia(DARK_QUERY).addEventListener("change", () => {
      if (getThemePreference() === "system") applyTheme("system");
    });
  } catch {
    // no media queries: the theme stays as applied
  }
}
