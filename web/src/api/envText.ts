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

// White space as the program trims it (Unicode's White_Space); unlike String.prototype.trim, a
// byte order mark is not white space.
const BLANKS = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const EDGE_BLANKS = new RegExp(`^[${BLANKS}]+|[${BLANKS}]+$`, "g");
const trimBlanks = (text: string) => text.replace(EDGE_BLANKS, "");

/**
 * The backend's API port in the workspace .env, read by the rule the program follows (see the
 * program's `api_port_in_env_text`): the first line that, trimmed, starts with `API_PORT=`
 * decides; its rest, trimmed, is the port when it is decimal digits (one leading "+" and leading
 * zeros allowed) worth 1 to 65535; null for any other value and for no such line.
 */
export function apiPortOf(text: string): number | null {
  const line = text
    .split("\n")
    .map(trimBlanks)
    .find((candidate) => candidate.startsWith("API_PORT="));
  if (line === undefined) return null;
  const digits = /^\+?(\d+)$/.exec(trimBlanks(line.slice("API_PORT=".length)))?.[1].replace(/^0+/, "") ?? "";
  if (!digits || digits.length > 5) return null;
  const port = Number(digits);
  return port <= 65535 ? port : null;
}
