// The App's copy of the endpoint lists and the provider list, and their loaders.
import { useCallback, useRef, useState } from "react";
import { errorText, logger, toastDismiss, toastLoading } from "../platform";
import { isMissingFile, type ConfigSource } from "./configSource";
import { ENDPOINTS_FILE, parseEndpointLists, type SavedEndpoint } from "../api/endpointFile";
import { orderProviders, fetchProviders } from "./providers";
import { PROVIDER_CATALOG, type ProviderInfo } from "./providerCatalog";
import type { WorkspaceFileAccess } from "./workspaceFileAccess";

export interface EndpointDataInputs extends ConfigSource {
  venvDir: string;
  files: WorkspaceFileAccess;
}

export function useEndpointData(inputs: EndpointDataInputs) {
  const ref = useRef(inputs);
  ref.current = inputs;
  const [savedEndpoints, setSavedEndpoints] = useState<SavedEndpoint[]>([]);
  const [savedCompilerEndpoints, setSavedCompilerEndpoints] = useState<SavedEndpoint[]>([]);
  const [savedSttEndpoints, setSavedSttEndpoints] = useState<SavedEndpoint[]>([]);
  // why the endpoint file could not be read; a workspace without the file has none yet
  const [endpointsFailure, setEndpointsFailure] = useState<{ error: unknown } | null>(null);
  const [providers, setProviders] = useState<ProviderInfo[]>([]);
  const providersRef = useRef(providers);
  providersRef.current = providers;

  // Never rejects: a failed read is kept in endpointsFailure, which the views show with Retry.
  const loadSavedEndpoints = useCallback(async () => {
    const current = ref.current;
    if (!current.currentWorkspaceId && current.dataMode !== "remote") {
      setSavedEndpoints([]);
      setSavedCompilerEndpoints([]);
      return;
    }
    try {
      const lists = parseEndpointLists(await current.files.readWorkspaceFile(ENDPOINTS_FILE));
      setSavedEndpoints(lists.endpoints);
      setSavedCompilerEndpoints(lists.compiler_endpoints);
      setSavedSttEndpoints(lists.stt_endpoints);
      setEndpointsFailure(null);
    } catch (error) {
      setSavedEndpoints([]);
      setSavedCompilerEndpoints([]);
      setSavedSttEndpoints([]);
      const missing = isMissingFile(error);
      if (!missing) logger.warn("App", `endpoint file read failed: ${errorText(error)}`);
      setEndpointsFailure(missing ? null : { error });
    }
  }, []);

  const doLoadProviders = useCallback(async () => {
    const toastId = toastLoading("读取服务商列表...");
    try {
      setProviders(await fetchProviders(ref.current));
    } catch (error) {
      logger.error("App", "doLoadProviders failed", { error: String(error) });
      if (providersRef.current.length === 0) setProviders(orderProviders(PROVIDER_CATALOG));
    } finally {
      toastDismiss(toastId);
    }
  }, []);

  return {
    savedEndpoints,
    setSavedEndpoints,
    savedCompilerEndpoints,
    setSavedCompilerEndpoints,
    savedSttEndpoints,
    setSavedSttEndpoints,
    endpointsFailure,
    providers,
    doLoadProviders,
    loadSavedEndpoints,
  };
}

export type EndpointData = ReturnType<typeof useEndpointData>;
