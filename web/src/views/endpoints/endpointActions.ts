// Saving, deleting, ordering and switching endpoints: through the backend's HTTP API
// while it is usable, else straight in the endpoint file and the workspace .env.
import { z } from "zod";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import type { EndpointListName, EndpointRecord } from "../../api/endpointFile";
import {
  deleteEndpoint,
  reorderEndpoints,
  upsertEndpoint,
} from "../../config/endpointFileOps";
import type { EnvMap } from "../../api/envText";
import type { Updater } from "../../config/useEnvManager";
import type { WorkspaceFileAccess } from "../../config/workspaceFileAccess";
import { checkEndpointSaveAnswer } from "../../config/endpointSaveAnswer";

export interface EndpointStoreContext {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  files: WorkspaceFileAccess;
  /** The draft follows a key the save wrote to the .env. */
  setEnvWritten: (updater: Updater<EnvMap>) => void;
}

export type NewRecord = EndpointRecord & { name: string };

async function postSave(context: EndpointStoreContext, record: NewRecord, apiKey: string | null, list: EndpointListName): Promise<void> {
  const answer = await sendWriteDecoded(`${context.httpApiBase}/api/config/save-endpoint`, z.unknown(), {
    body: { endpoint: record, api_key: apiKey, endpoint_type: list },
  });
  const keyEnv = checkEndpointSaveAnswer(answer).endpoint?.api_key_env;
  if (apiKey && keyEnv) context.setEnvWritten((draft) => ({ ...draft, [keyEnv]: apiKey }));
}

export async function saveEndpoint(
  context: EndpointStoreContext,
  record: NewRecord,
  apiKey: string | null,
  list: EndpointListName,
): Promise<void> {
  if (context.shouldUseHttpApi) {
    await postSave(context, record, apiKey, list);
    return;
  }
  await upsertEndpoint(
    { files: context.files, currentWorkspaceId: context.currentWorkspaceId, setEnvWritten: context.setEnvWritten },
    record,
    apiKey,
    list,
  );
}

export async function removeEndpoint(context: EndpointStoreContext, name: string, list: EndpointListName): Promise<void> {
  if (context.shouldUseHttpApi) {
    await sendWrite(`${context.httpApiBase}/api/config/endpoint/${encodeURIComponent(name)}?endpoint_type=${list}`, {
      method: "DELETE",
    });
    return;
  }
  await deleteEndpoint(context.files, name, list);
}

/**
 * An edited main endpoint. A new name is stored before the old one is removed, so a
 * save the backend refuses (or a failed write) leaves the endpoint as it was.
 */
export async function saveEditedEndpoint(
  context: EndpointStoreContext,
  oldName: string,
  record: NewRecord,
  apiKey: string | null,
): Promise<void> {
  await saveEndpoint(context, record, apiKey, "endpoints");
  if (record.name !== oldName) await removeEndpoint(context, oldName, "endpoints");
}

/** The named endpoint first, the others in their page order; priorities follow that order. */
export async function makePrimary(files: WorkspaceFileAccess, pageNames: readonly string[], name: string): Promise<void> {
  await reorderEndpoints(files, [name, ...pageNames.filter((other) => other !== name)]);
}
