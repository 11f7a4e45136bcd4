// The workspace .env as the page reads it, and the defaults every loaded draft gets.

export type EnvMap = Record<string, string>;

/** Keys that count as switched on when the configuration lacks them. */
export const ENV_DEFAULTS: Readonly<EnvMap> = { DESKTOP_ENABLED: "true", MCP_ENABLED: "true" };

/**
 * Lines are trimmed first; blank lines, comments and lines without a key are skipped.
 * The key is trimmed, the value is kept as written (quotes and inner blanks stay); a later line wins.
 */
export function parseEnvText(text: string): EnvMap {
  const env: EnvMap = {};
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith("#")) continue;
    const eq = line.indexOf("=");
    if (eq <= 0) continue;
    const key = line.slice(0, eq).trim();
    if (key) env[key] = line.slice(eq + 1);
  }
  return env;
}

/** `env` with `key` set to `value`, or without it when `value` is undefined. */
export function withEnvKey(env: EnvMap, key: string, value: string | undefined): EnvMap {
  const next = { ...env };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

export function withEnvDefaults(env: EnvMap): EnvMap {
  const result = { ...env };
  for (const [key, value] of Object.entries(ENV_DEFAULTS)) {
    if (!(key in result)) result[key] = value;
  }
  return result;
}

/**
 * The backend's API port as the program reads it from the workspace .env: the first line that
 * starts with `API_PORT=`, its value a decimal port; null when there is none or it is no port.
 */
export function apiPortOf(text: string): number | null {
  const line = text
    .split("\n")
    .map((raw) => raw.trim())
    .find((raw) => raw.startsWith("API_PORT="));
  const value = line?.slice("API_PORT=".length).trim() ?? "";
  if (!/^\+?\d{1,5}$/.test(value)) return null;
  const port = Number(value);
  return port >= 1 && port <= 65535 ? port : null;
}
