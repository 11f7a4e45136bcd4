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
const EXPORT_PREFIX = new RegExp(`^export[${BLANKS}]+(?=[^${BLANKS}])`);
const COMMENT_AFTER_BLANK = new RegExp(`[${BLANKS}]#`);

const trimBlanks = (text: string) => text.replace(EDGE_BLANKS, "");

/** The value `line` assigns to API_PORT: null when it assigns nothing to it; "" for the key alone. */
function assignedPortValue(raw: string): string | null {
  let line = trimBlanks(raw);
  if (!line || line.startsWith("#")) return null;
  line = line.replace(EXPORT_PREFIX, "");
  const eq = line.indexOf("=");
  const key = trimBlanks(eq < 0 ? line : line.slice(0, eq));
  if (key !== "API_PORT" && key !== "'API_PORT'") return null;
  if (eq < 0) return "";
  const value = trimBlanks(line.slice(eq + 1));
  const quote = value[0];
  if (quote === "'" || quote === '"') {
    let close = 1;
    while (close < value.length && value[close] !== quote) close += value[close] === "\\" ? 2 : 1;
    if (close >= value.length) return null; // never closed
    const after = trimBlanks(value.slice(close + 1));
    if (after && !after.startsWith("#")) return null;
    return trimBlanks(value.slice(1, close));
  }
  // Unquoted, a "#" after a blank starts a comment.
  const comment = value.search(COMMENT_AFTER_BLANK);
  return comment < 0 ? value : trimBlanks(value.slice(0, comment));
}

/**
 * The backend's API port in the workspace .env, read by the rule the program follows (see the
 * program's `api_port_in_env_text`): a byte order mark at the start is ignored; lines end at LF,
 * CR LF or CR; `export `, blanks around "=", a key in single quotes, a value in single or double
 * quotes and a "#" comment are allowed; a line the backend cannot read assigns nothing and the
 * last assignment decides. Its value is a port when it is decimal digits (leading zeros and one
 * "+" allowed) worth 1 to 65535; null for any other value and for none.
 */
export function apiPortOf(text: string): number | null {
  let value: string | null = null;
  for (const line of text.replace(/^\uFEFF/, "").split(/[\r\n]/)) {
    value = assignedPortValue(line) ?? value;
  }
  const digits = /^\+?(\d+)$/.exec(value ?? "")?.[1].replace(/^0+/, "") ?? "";
  if (!digits || digits.length > 5) return null;
  const port = Number(digits);
  return port <= 65535 ? port : null;
}
