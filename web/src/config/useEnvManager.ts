// The page's one in-memory copy of the current workspace's .env: loaded from the
// backend or the workspace file, edited key by key, saved back by key lists.
import { useCallback, useMemo, useRef, useState } from "react";
import { z } from "zod";
import { fetchJson, invokeDecoded } from "../api/decode";
import { anyObject } from "../api/shapes";
import { apiFetch, errorText, invoke, IS_DESKTOP, logger } from "../platform";
import { workspaceFallbackAllowed, type ConfigSource } from "./configSource";
import { envFromJson, parseEnvText, withEnvDefaults, type EnvMap } from "../api/envText";

export type Updater<T> = T | ((previous: T) => T);

export interface EnvManager {
  envDraft: EnvMap;
  setEnvDraft: (updater: Updater<EnvMap>) => void;
  secretShown: Record<string, boolean>;
  setSecretShown: (updater: Updater<Record<string, boolean>>) => void;
  ensureEnvLoaded: (workspaceId: string) => Promise<EnvMap>;
  saveEnvKeys: (keys: readonly string[]) => Promise<void>;
  resetEnvLoaded: () => void;
  markEnvLoaded: (workspaceId: string) => void;
}

export interface EnvSavePlan {
  entries: EnvMap;
  deleteKeys: string[];
}

/** Listed keys the draft holds: trimmed non-empty values are set, empty ones deleted; others untouched. */
export function planEnvSave(draft: EnvMap, keys: readonly string[]): EnvSavePlan {
  const entries: EnvMap = {};
  const deleteKeys: string[] = [];
  for (const key of keys) {
    if (!Object.prototype.hasOwnProperty.call(draft, key)) continue;
    const value = String(draft[key] ?? "").trim();
    if (value) entries[key] = value;
    else if (!deleteKeys.includes(key)) deleteKeys.push(key);
  }
  return { entries, deleteKeys };
}

async function readWorkspaceEnv(workspaceId: string): Promise<EnvMap> {
  try {
    return parseEnvText(await invokeDecoded("workspace_read_file", { workspaceId, relativePath: ".env" }, z.string()));
  } catch {
    return {};
  }
}

async function loadEnv(source: ConfigSource, workspaceId: string): Promise<EnvMap> {
  if (source.shouldUseHttpApi) {
    try {
      // an answer that is not an object fails here and takes the workspace file's path below
      const body = await fetchJson(`${source.httpApiBase}/api/config/env`, anyObject);
      return envFromJson(body.env);
    } catch {
      return workspaceFallbackAllowed(source, workspaceId) ? readWorkspaceEnv(workspaceId) : {};
    }
  }
  return IS_DESKTOP && workspaceId ? readWorkspaceEnv(workspaceId) : {};
}

export function useEnvManager(inputs: ConfigSource): EnvManager {
  const inputsRef = useRef(inputs);
  inputsRef.current = inputs;
  const draftRef = useRef<EnvMap>({});
  const loadedFor = useRef<string | null>(null);
  const [envDraft, setDraftState] = useState<EnvMap>({});
  const [secretShown, setSecretShown] = useState<Record<string, boolean>>({});

  const setEnvDraft = useCallback((updater: Updater<EnvMap>) => {
    const next = typeof updater === "function" ? updater(draftRef.current) : updater;
    draftRef.current = next;
    setDraftState(next);
  }, []);

  const ensureEnvLoaded = useCallback(
    async (workspaceId: string) => {
      if (loadedFor.current === workspaceId) return draftRef.current;
      const env = withEnvDefaults(await loadEnv(inputsRef.current, workspaceId));
      setEnvDraft(env);
      loadedFor.current = workspaceId;
      return env;
    },
    [setEnvDraft],
  );

  const saveEnvKeys = useCallback(
    async (keys: readonly string[]) => {
      const { entries, deleteKeys } = planEnvSave(draftRef.current, keys);
      if (Object.keys(entries).length === 0 && deleteKeys.length === 0) return;
      const source = inputsRef.current;
      let httpError: unknown = null;
      if (source.shouldUseHttpApi) {
        try {
          await apiFetch(`${source.httpApiBase}/api/config/env`, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ entries, delete_keys: deleteKeys }),
          });
          return;
        } catch (error) {
          httpError = error;
          if (workspaceFallbackAllowed(source)) {
            logger.warn("useEnvManager", "saveEnvKeys: HTTP failed, falling back to workspace_update_env", {
              error: errorText(error),
            });
          }
        }
      }
      const workspaceId = source.currentWorkspaceId;
      if (workspaceId && workspaceFallbackAllowed(source)) {
        await ensureEnvLoaded(workspaceId);
        const list = [
          ...Object.entries(entries).map(([key, value]) => ({ key, value })),
          ...deleteKeys.map((key) => ({ key, value: "" })),
        ];
        await invoke("workspace_update_env", { workspaceId, entries: list });
        return;
      }
      // nothing stood in for the failed request: the values were not saved
      if (httpError) throw httpError instanceof Error ? httpError : new Error(errorText(httpError));
    },
    [ensureEnvLoaded],
  );

  const resetEnvLoaded = useCallback(() => {
    loadedFor.current = null;
    setEnvDraft({});
  }, [setEnvDraft]);

  const markEnvLoaded = useCallback((workspaceId: string) => {
    loadedFor.current = workspaceId;
  }, []);

  return useMemo(
    () => ({
      envDraft,
      setEnvDraft,
      secretShown,
      setSecretShown,
      ensureEnvLoaded,
      saveEnvKeys,
      resetEnvLoaded,
      markEnvLoaded,
    }),
    [envDraft, setEnvDraft, secretShown, ensureEnvLoaded, saveEnvKeys, resetEnvLoaded, markEnvLoaded],
  );
}
