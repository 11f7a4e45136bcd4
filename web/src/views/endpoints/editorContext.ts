// What the endpoint editor receives from the App, and the helpers its dialogs share.
import type { DataMode } from "../../api/types";
import type { SavedEndpoint } from "../../api/endpointFile";
import type { EnvMap } from "../../api/envText";
import { classifyModelListError } from "../../config/modelListError";
import { fetchModelListUnified, type ModelListRequest } from "../../config/modelListing";
import type { ModelEntry } from "../../config/modelPresets";
import type { ProviderInfo } from "../../config/providerCatalog";
import { isLocalProvider, localPlaceholderKey } from "../../config/providers";
import type { EnvManager } from "../../config/useEnvManager";
import { errorText, logger, toastDismiss, toastError, toastLoading, toastSuccess } from "../../platform";
import { actionErrorText } from "../../ui/actionError";
import { i18n } from "../../i18n";
import type { EndpointStoreContext } from "./endpointActions";

type Translate = (key: string, options?: Record<string, unknown>) => string;

export interface LLMViewProps
  extends Pick<EnvManager, "envDraft" | "setEnvWritten" | "secretShown" | "setSecretShown" | "ensureEnvLoaded"> {
  savedEndpoints: SavedEndpoint[];
  savedCompilerEndpoints: SavedEndpoint[];
  savedSttEndpoints: SavedEndpoint[];
  /** Why the endpoint lists could not be read (then they are not known to be empty). */
  endpointsFailure?: { error: unknown } | null;
  currentWorkspaceId: string | null;
  dataMode: DataMode;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  serviceRunning: boolean;
  venvDir: string;
  askConfirm: (message: string, onConfirm: () => void) => void;
  providers: ProviderInfo[];
  doLoadProviders: () => Promise<void>;
  /** Rereads the endpoint file; never rejects (a failure lands in endpointsFailure). */
  loadSavedEndpoints: () => Promise<void>;
  readWorkspaceFile: (path: string) => Promise<string>;
  writeWorkspaceFile: (path: string, text: string) => Promise<void>;
}

export const NO_WORKSPACE = "请先创建/选择一个当前工作区";

/** A current workspace, or the remote backend's configuration. */
export function workspaceAvailable(props: Pick<LLMViewProps, "currentWorkspaceId" | "dataMode">): boolean {
  return !!props.currentWorkspaceId || props.dataMode === "remote";
}

export function workspaceLabel(t: Translate): string {
  return t("workspace.title", { defaultValue: "" }) || "工作区";
}

export function storeContext(props: LLMViewProps): EndpointStoreContext {
  return {
    shouldUseHttpApi: props.shouldUseHttpApi,
    httpApiBase: props.httpApiBase,
    currentWorkspaceId: props.currentWorkspaceId,
    files: { readWorkspaceFile: props.readWorkspaceFile, writeWorkspaceFile: props.writeWorkspaceFile },
    setEnvWritten: props.setEnvWritten,
  };
}

export function isLocal(provider: ProviderInfo | undefined): boolean {
  return !!provider && isLocalProvider(provider);
}

/** The typed key, or a local provider's placeholder. */
export function keyFor(provider: ProviderInfo | undefined, typed: string): string {
  const key = typed.trim();
  if (key) return key;
  return provider && isLocal(provider) ? localPlaceholderKey(provider) : "";
}

/** A loading toast around `action`; a failure is told as what was not done (`failed`) and why. True when it went through. */
export async function withLoading(text: string, failed: string, action: () => Promise<void>): Promise<boolean> {
  const id = toastLoading(text);
  try {
    await action();
    return true;
  } catch (error) {
    toastError(i18n.t("load.notDone", { what: failed, detail: actionErrorText(error) }));
    return false;
  } finally {
    toastDismiss(id);
  }
}

/** Lists a provider's models for a dialog; null when the listing failed (already shown). */
export async function fetchDialogModels(
  props: LLMViewProps,
  t: Translate,
  request: ModelListRequest,
  loadingText: string,
  providerName?: string,
): Promise<ModelEntry[] | null> {
  const id = toastLoading(loadingText);
  try {
    const list = await fetchModelListUnified(props, request);
    if (list.length > 0) toastSuccess(t("llm.fetchSuccess", { count: list.length }));
    else toastError(t("llm.fetchErrorEmpty"));
    return list;
  } catch (error) {
    logger.error("LLMView", "doFetchModels error", { error: errorText(error) });
    toastError(classifyModelListError(error, t, providerName));
    return null;
  } finally {
    toastDismiss(id);
  }
}

/** Key variables in use: the draft's keys and the given lists' variables. */
export function takenKeyEnvs(draft: EnvMap, ...lists: readonly SavedEndpoint[][]): Set<string> {
  const taken = new Set(Object.keys(draft));
  for (const list of lists) for (const ep of list) if (ep.api_key_env) taken.add(ep.api_key_env);
  return taken;
}
