// The page's one in-memory copy of the current workspace's .env: loaded from the
// backend or the workspace file, edited key by key, saved back by key lists. A read that
// failed leaves no draft to save: its failure is kept for the editors to show with Retry.
// The draft belongs to the server and workspace it was read from: another one drops it and
// the reads still out, so a late answer never becomes the next workspace's draft; the setters
// handed out act only at the place they were handed out at (a write's late put-back, a value
// an answer brought, never lands in the next workspace's draft). What the user changed in it and
// did not save is told when the draft is dropped: the page's own writes to the .env (a switch, an
// endpoint's key) go through `setEnvWritten`, so they never count as the user's unsaved changes.
import { useCallback, useMemo, useRef, useState } from "react";
import { postEnvEntries } from "../api/backendWrite";
import { i18n } from "../i18n";
import { stillAt, workspacePlace } from "../ui/place";
import { errorText, IS_DESKTOP, logger } from "../platform";
import { workspaceFiles } from "../api/workspaceFiles";
import { AnswerOrder } from "../ui/answerOrder";
import type { EditorRead } from "../ui/ReadEditor";
import { usePlaceGuard, usePlaceSwitch } from "../ui/usePlaceSwitch";
import { useSaveOnLeave } from "../ui/useSaveOnLeave";
import { workspaceFallbackAllowed, type ConfigSource } from "./configSource";
import { withEnvDefaults, type EnvMap } from "../api/envText";
import { fetchEnv, readWorkspaceEnv } from "../api/envRead";

export type Updater<T> = T | ((previous: T) => T);

export interface EnvManager {
  envDraft: EnvMap;
  /** The user's change of the draft: unsaved until a save covers it. */
  setEnvDraft: (updater: Updater<EnvMap>) => void;
  /** A change the page wrote to the .env itself (or wrote back after a refusal): the draft follows the file. */
  setEnvWritten: (updater: Updater<EnvMap>) => void;
  secretShown: Record<string, boolean>;
  setSecretShown: (updater: Updater<Record<string, boolean>>) => void;
  ensureEnvLoaded: (workspaceId: string) => Promise<EnvMap>;
  saveEnvKeys: (keys: readonly string[]) => Promise<void>;
  resetEnvLoaded: () => void;
  markEnvLoaded: (workspaceId: string) => void;
  /** Whose .env the draft holds once read, and the failure of the latest read. */
  envRead: EnvReadState;
}

export interface EnvReadState {
  /** The workspace (or remote backend) whose .env was read last, well or not. */
  owner: string | null;
  loaded: boolean;
  failure: { error: unknown } | null;
}

const NOT_READ: EnvReadState = { owner: null, loaded: false, failure: null };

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

/** The keys whose draft value differs from what the .env holds as far as the page knows, in order. */
export function changedKeys(draft: EnvMap, held: EnvMap): string[] {
  const keys = [...new Set([...Object.keys(held), ...Object.keys(draft)])];
  return keys.filter((key) => draft[key] !== held[key]).sort();
}

/** Records in `held` the value `source` gives `key` (its absence included). */
function holdAs(held: EnvMap, source: EnvMap, key: string): void {
  if (Object.prototype.hasOwnProperty.call(source, key)) held[key] = source[key];
  else delete held[key];
}

/** `signal` aborts the read: a dropped read asks nothing else in its place. */
async function loadEnv(source: ConfigSource, workspaceId: string, signal: AbortSignal): Promise<EnvMap> {
  if (source.shouldUseHttpApi) {
    try {
      return await fetchEnv(source.httpApiBase, signal);
    } catch (error) {
      if (!signal.aborted && workspaceFallbackAllowed(source, workspaceId)) return readWorkspaceEnv(workspaceId);
      throw error;
    }
  }
  if (IS_DESKTOP && workspaceId && workspaceFallbackAllowed(source, workspaceId)) return readWorkspaceEnv(workspaceId);
  // nothing to read from: no running service and no local workspace
  throw new Error("no configuration source: the service is not running and there is no local workspace");
}

/** What a read that the page no longer waits for (another read, place or a reset came first) rejects with. */
export class EnvReadDropped extends Error {
  constructor() {
    super("the .env read was dropped: the page moved on to another read, server or workspace");
  }
}

export function useEnvManager(inputs: ConfigSource): EnvManager {
  const inputsRef = useRef(inputs);
  inputsRef.current = inputs;
  const place = workspacePlace(inputs);
  const draftRef = useRef<EnvMap>({});
  // what the .env holds as far as the page knows (its read, then the saves and the page's own writes)
  const heldRef = useRef<EnvMap>({});
  // the owner whose .env the draft holds, read at the current place
  const loadedFor = useRef<string | null>(null);
  const reads = useRef(new AnswerOrder());
  // the read out for an owner: a second ask for it waits for the same answer
  const pending = useRef<{ owner: string; answer: Promise<EnvMap> } | null>(null);
  const [envDraft, setDraftState] = useState<EnvMap>({});
  const [secretShown, setSecretShown] = useState<Record<string, boolean>>({});
  const [envRead, setEnvRead] = useState<EnvReadState>(NOT_READ);

  const setEnvDraft = useCallback((updater: Updater<EnvMap>) => {
    const next = typeof updater === "function" ? updater(draftRef.current) : updater;
    draftRef.current = next;
    setDraftState(next);
  }, []);
  const setEnvWritten = useCallback(
    (updater: Updater<EnvMap>) => {
      const before = draftRef.current;
      const next = typeof updater === "function" ? updater(before) : updater;
      for (const key of changedKeys(next, before)) holdAs(heldRef.current, next, key);
      setEnvDraft(next);
    },
    [setEnvDraft],
  );
  // the keys of saves under way, with the values they send: not unsaved while they are out
  const underWay = useRef(new Set<EnvMap>());
  const leave = useSaveOnLeave("useEnvManager", () => {
    if (loadedFor.current === null) return [];
    const draft = draftRef.current;
    const sending = (key: string) => [...underWay.current].some((sent) => key in sent && sent[key] === draft[key]);
    const keys = changedKeys(draft, heldRef.current).filter((key) => !sending(key));
    if (keys.length === 0) return [];
    return [{ text: keys.join(" "), notSaved: i18n.t("config.envLeftUnsaved", { keys: keys.join(", ") }) }];
  });
  const settleRef = useRef(leave.settle);
  settleRef.current = leave.settle;

  const ensureEnvLoaded = useCallback(
    (workspaceId: string) => {
      if (loadedFor.current === workspaceId) return Promise.resolve(draftRef.current);
      if (pending.current?.owner === workspaceId) return pending.current.answer;
      const ticket = reads.current.begin();
      const slot = { owner: workspaceId } as { owner: string; answer: Promise<EnvMap> };
      slot.answer = (async () => {
        try {
          let read: EnvMap;
          try {
            read = await loadEnv(inputsRef.current, workspaceId, ticket.signal);
          } catch (error) {
            if (!ticket.land()) throw new EnvReadDropped();
            // the draft is nobody's: nothing stands in for what could not be read
            loadedFor.current = null;
            setEnvDraft({});
            setEnvRead({ owner: workspaceId, loaded: false, failure: { error } });
            logger.warn("useEnvManager", `.env read failed: ${errorText(error)}`);
            throw error;
          }
          if (!ticket.land()) throw new EnvReadDropped();
          const env = withEnvDefaults(read);
          heldRef.current = { ...env };
          setEnvDraft(env);
          loadedFor.current = workspaceId;
          setEnvRead({ owner: workspaceId, loaded: true, failure: null });
          return env;
        } finally {
          ticket.end();
          if (pending.current === slot) pending.current = null;
        }
      })();
      pending.current = slot;
      return slot.answer;
    },
    [setEnvDraft],
  );

  /** Sends a planned save where the draft was read; resolves whether anything took it. */
  const sendSave = useCallback(
    async ({ entries, deleteKeys }: EnvSavePlan): Promise<boolean> => {
      // the draft's own place: a switch drops the draft, so it is the current one when the save starts
      const source = inputsRef.current;
      let httpError: unknown = null;
      if (source.shouldUseHttpApi) {
        try {
          await postEnvEntries(source.httpApiBase, entries, deleteKeys);
          return true;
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
        // A switch while the request was out dropped the draft this save was made of: the save
        // failed, and nothing stands in for it at the place the page went to.
        if (!stillAt(workspacePlace(source), workspacePlace(inputsRef.current))) throw httpError ?? new EnvReadDropped();
        await ensureEnvLoaded(workspaceId);
        const emptied = Object.fromEntries(deleteKeys.map((key) => [key, ""]));
        await workspaceFiles(workspaceId).updateWorkspaceEnv({ ...entries, ...emptied });
        return true;
      }
      // nothing stood in for the failed request: the values were not saved
      if (httpError) throw httpError instanceof Error ? httpError : new Error(errorText(httpError));
      return false;
    },
    [ensureEnvLoaded],
  );

  const saveEnvKeys = useCallback(
    async (keys: readonly string[]) => {
      const draft = draftRef.current;
      const plan = planEnvSave(draft, keys);
      const planned = [...Object.keys(plan.entries), ...plan.deleteKeys];
      if (planned.length === 0) return;
      const sent: EnvMap = Object.fromEntries(planned.map((key) => [key, draft[key]]));
      // the record of this draft's read: a switch meanwhile gives the next draft a record of its own
      const held = heldRef.current;
      underWay.current.add(sent);
      try {
        // the .env now holds the saved keys as they were typed (the save trimmed them)
        if (await sendSave(plan)) planned.forEach((key) => holdAs(held, draft, key));
      } finally {
        underWay.current.delete(sent);
      }
    },
    [sendSave],
  );

  /** Forgets what was read and the reads still out, telling what was changed and not saved; `emptyDraft` also empties the draft. */
  const drop = useCallback(
    (emptyDraft: boolean) => {
      settleRef.current();
      reads.current.dropAll();
      pending.current = null;
      loadedFor.current = null;
      heldRef.current = {};
      if (emptyDraft) setEnvDraft({});
      setEnvRead(NOT_READ);
    },
    [setEnvDraft],
  );
  const resetEnvLoaded = useCallback(() => drop(true), [drop]);
  // Another server or workspace: what was read (or is being read) belongs to the one left. A draft
  // typed before any read (the onboarding, before its workspace exists) goes along with the page.
  usePlaceSwitch(place, () => drop(loadedFor.current !== null));

  const guard = usePlaceGuard(place);
  const setEnvDraftHere = useMemo(() => guard.bind(setEnvDraft), [guard, setEnvDraft]);
  const setEnvWrittenHere = useMemo(() => guard.bind(setEnvWritten), [guard, setEnvWritten]);

  const markEnvLoaded = useCallback((workspaceId: string) => {
    loadedFor.current = workspaceId;
    heldRef.current = { ...draftRef.current };
    setEnvRead({ owner: workspaceId, loaded: true, failure: null });
  }, []);

  return useMemo(
    () => ({
      envDraft,
      setEnvDraft: setEnvDraftHere,
      setEnvWritten: setEnvWrittenHere,
      secretShown,
      setSecretShown,
      ensureEnvLoaded,
      saveEnvKeys,
      resetEnvLoaded,
      markEnvLoaded,
      envRead,
    }),
    [envDraft, setEnvDraftHere, setEnvWrittenHere, secretShown, ensureEnvLoaded, saveEnvKeys, resetEnvLoaded, markEnvLoaded, envRead],
  );
}

/**
 * The draft as an editor's read for `owner`: the draft once that owner's .env was read, the
 * failure of its latest read, and a Retry that reads it again.
 */
export function envEditorRead(env: Pick<EnvManager, "envDraft" | "envRead" | "ensureEnvLoaded">, owner: string | null): EditorRead<EnvMap> {
  const mine = owner !== null && env.envRead.owner === owner;
  const failure = mine ? env.envRead.failure : null;
  return {
    data: mine && env.envRead.loaded ? env.envDraft : undefined,
    failed: failure !== null,
    error: failure?.error,
    loading: false,
    reload: async () => {
      if (!owner) return false;
      return env.ensureEnvLoaded(owner).then(
        () => true,
        () => false,
      );
    },
  };
}
