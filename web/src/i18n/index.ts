// Language packs: one JSON file per namespace and language under locales/<lang>/,
// merged into one tree per language so that keys read "<namespace>.<path>".
import i18n, { type Resource } from "i18next";
import { initReactI18next } from "react-i18next";

export const FALLBACK_LANGUAGE = "zh";
export const LANGUAGES = [
  { code: "zh", label: "中文" },
  { code: "en", label: "English" },
] as const;

const files = import.meta.glob<Record<string, unknown>>("./locales/*/*.json", { eager: true, import: "default" });

export function buildResources(modules: Record<string, Record<string, unknown>>): Resource {
  const resources: Resource = {};
  for (const [path, content] of Object.entries(modules)) {
    const match = /\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (!match) continue;
    const [, language, namespace] = match;
    resources[language] ??= { translation: {} };
    (resources[language].translation as Record<string, unknown>)[namespace] = content;
  }
  return resources;
}

/** Only the first preferred language counts: Chinese or English, else the code as it is. */
export function detectLanguage(preferred: readonly string[]): string {
  const first = preferred[0];
  if (!first) return FALLBACK_LANGUAGE;
  const lower = first.toLowerCase();
  if (lower.startsWith("zh")) return "zh";
  if (lower.startsWith("en")) return "en";
  return first;
}

/** The language menu marks Chinese for any zh code and English for everything else. */
export function menuLanguage(code: string): "zh" | "en" {
  return code.startsWith("zh") ? "zh" : "en";
}

export function initI18n(language = detectLanguage(navigator.languages ?? [navigator.language])) {
  if (!i18n.isInitialized) {
    void i18n.use(initReactI18next).init({
      resources: buildResources(files),
      lng: language,
      fallbackLng: FALLBACK_LANGUAGE,
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
  }
  return i18n;
}

/** Switches every visible text at once; lasts until the page reloads. */
export function changeLanguage(code: string): Promise<unknown> {
  return i18n.changeLanguage(code);
}

export { i18n };
