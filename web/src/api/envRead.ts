// The backend's answer for a workspace's .env, read one strict way by every reader of it: an
// answer without an `env` object is a failed read, never an empty file.
import { z } from "zod";
import { fetchJson } from "./decode";
import type { EnvMap } from "./envText";
import { anyObject } from "./shapes";

const envAnswer = z.looseObject({ env: anyObject });

/** GET `{base}/api/config/env`; values that are numbers or booleans become text, null ones are left out. */
export async function fetchEnv(base: string, init?: RequestInit): Promise<EnvMap> {
  const { env } = await fetchJson(`${base}/api/config/env`, envAnswer, init);
  const map: EnvMap = {};
  for (const [key, entry] of Object.entries(env)) {
    if (entry !== null && entry !== undefined) map[key] = String(entry);
  }
  return map;
}
