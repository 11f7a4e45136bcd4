// A workspace's .env, read one strict way by every reader of it: a backend answer without an
// `env` object is a failed read, never an empty file; through the shell only a missing file is.
import { z } from "zod";
import { REQUEST_LIMIT_MS } from "../platform";
import { getJson } from "./decode";
import { parseEnvText, type EnvMap } from "./envText";
import { anyObject } from "./shapes";
import { isMissingFile, readWorkspaceFile } from "./workspaceFiles";

const envAnswer = z.looseObject({ env: anyObject });

/** GET `{base}/api/config/env` (ended sooner by `signal`); values that are numbers or booleans become text, null ones are left out. */
export async function fetchEnv(base: string, signal?: AbortSignal): Promise<EnvMap> {
  const { env } = await getJson(`${base}/api/config/env`, envAnswer, REQUEST_LIMIT_MS, signal);
  const map: EnvMap = {};
  for (const [key, entry] of Object.entries(env)) {
    if (entry !== null && entry !== undefined) map[key] = String(entry);
  }
  return map;
}

/** A workspace's .env through the shell: one without a .env has an empty one; any other failure is a failed read. */
export async function readWorkspaceEnv(workspaceId: string): Promise<EnvMap> {
  try {
    return parseEnvText(await readWorkspaceFile(workspaceId, ".env"));
  } catch (error) {
    if (isMissingFile(error)) return {};
    throw error;
  }
}
