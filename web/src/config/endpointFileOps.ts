// Changes to the endpoint file made by the page itself: each reads the whole file,
// changes one list and writes the whole file back, so other keys survive.
import { i18n } from "../i18n";
import { errorText, IS_DESKTOP } from "../platform";
import {
  ENDPOINT_LISTS,
  ENDPOINTS_FILE,
  fileList,
  isNamed,
  parseEndpointFile,
  serializeEndpointFile,
  type EndpointFileObject,
  type EndpointListName,
  type EndpointRecord,
} from "../api/endpointFile";
import { anyObject } from "../api/shapes";
import { isMissingFile, workspaceFiles } from "../api/workspaceFiles";
import { storageKeyEnv } from "./endpointNaming";
import type { EnvMap } from "../api/envText";
import type { Updater } from "./useEnvManager";
import type { WorkspaceFileAccess } from "./workspaceFileAccess";
import { actionErrorText } from "../ui/actionError";

/**
 * The file's object. A missing or empty file is an empty object; a file that cannot
 * be read or parsed stops the change, so a write never replaces endpoints it could not see.
 */
export async function readEndpointFile(files: WorkspaceFileAccess): Promise<EndpointFileObject> {
  let text: string;
  try {
    text = await files.readWorkspaceFile(ENDPOINTS_FILE);
  } catch (error) {
    if (isMissingFile(error)) return {};
    throw new Error(i18n.t("llm.fileUnreadable", { file: ENDPOINTS_FILE, error: actionErrorText(error) }));
  }
  try {
    return parseEndpointFile(text);
  } catch (error) {
    throw new Error(i18n.t("llm.fileUnparsable", { file: ENDPOINTS_FILE, error: errorText(error) }));
  }
}

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

export interface UpsertContext {
  files: WorkspaceFileAccess;
  currentWorkspaceId: string | null;
  /** The draft follows the key written to the .env. */
  setEnvWritten?: (updater: Updater<EnvMap>) => void;
}

function keyEnvsInUse(file: EndpointFileObject): Set<string> {
  const names = new Set<string>();
  for (const list of ENDPOINT_LISTS) {
    for (const entry of fileList(file, list)) {
      const env = textOf(anyObject.safeParse(entry).data?.api_key_env);
      if (env) names.add(env);
    }
  }
  return names;
}

/** Adds or replaces the record of that name; a given key goes into the .env under the record's variable. */
export async function upsertEndpoint(
  context: UpsertContext,
  record: EndpointRecord & { name: string },
  apiKey: string | null,
  list: EndpointListName,
): Promise<EndpointRecord> {
  const file = await readEndpointFile(context.files);
  const entries = [...fileList(file, list)];
  const index = entries.findIndex((entry) => isNamed(entry, record.name));
  const existing = index >= 0 ? (anyObject.safeParse(entries[index]).data ?? null) : null;
  // the file is outside data: a variable name that is not text is no name
  const ownEnv = textOf(existing?.api_key_env) || textOf(record.api_key_env);
  let keyEnv = ownEnv;
  if (apiKey) {
    keyEnv = ownEnv || storageKeyEnv(String(record.provider ?? ""), keyEnvsInUse(file));
    const workspaceId = context.currentWorkspaceId;
    if (IS_DESKTOP && workspaceId) {
      await workspaceFiles(workspaceId).updateWorkspaceEnv({ [keyEnv]: apiKey });
    }
    context.setEnvWritten?.((draft) => ({ ...draft, [keyEnv]: apiKey }));
  }
  const stored: EndpointRecord = { ...(existing ?? {}), ...record, api_key_env: keyEnv };
  if (index >= 0) entries[index] = stored;
  else entries.push(stored);
  await context.files.writeWorkspaceFile(ENDPOINTS_FILE, serializeEndpointFile({ ...file, [list]: entries }));
  return stored;
}

export async function deleteEndpoint(files: WorkspaceFileAccess, name: string, list: EndpointListName): Promise<void> {
  const file = await readEndpointFile(files);
  const entries = fileList(file, list).filter((entry) => !isNamed(entry, name));
  await files.writeWorkspaceFile(ENDPOINTS_FILE, serializeEndpointFile({ ...file, [list]: entries }));
}

/** The named main endpoints first in the given order, then the rest in file order; priorities 1, 2, 3 ... */
export async function reorderEndpoints(files: WorkspaceFileAccess, names: readonly string[]): Promise<void> {
  const file = await readEndpointFile(files);
  const entries = fileList(file, "endpoints");
  const named = [...new Set(names)].flatMap((name) => {
    const found = entries.find((entry) => isNamed(entry, name));
    return found ? [found] : [];
  });
  const ordered = [...named, ...entries.filter((entry) => !(named as unknown[]).includes(entry))];
  const renumbered = ordered.map((entry, i) => {
    const record = anyObject.safeParse(entry).data;
    return record ? { ...record, priority: i + 1 } : entry;
  });
  const settings = typeof file.settings === "object" && file.settings !== null ? file.settings : {};
  await files.writeWorkspaceFile(ENDPOINTS_FILE, serializeEndpointFile({ ...file, endpoints: renumbered, settings }, true));
}

/** The first endpoint of that name is enabled when it was disabled, disabled otherwise. */
export async function toggleEndpointEnabled(files: WorkspaceFileAccess, name: string, list: EndpointListName): Promise<void> {
  const file = await readEndpointFile(files);
  const entries = [...fileList(file, list)];
  const index = entries.findIndex((entry) => isNamed(entry, name));
  const entry = index >= 0 ? anyObject.safeParse(entries[index]).data : undefined;
  if (entry) entries[index] = { ...entry, enabled: entry.enabled === false };
  await files.writeWorkspaceFile(ENDPOINTS_FILE, serializeEndpointFile({ ...file, [list]: entries }, true));
}
