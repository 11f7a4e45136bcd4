// The App's copy of the endpoint lists and the provider list, and their loaders. The lists
// belong to the server and workspace they were read from: another one drops them.
import { useCallback, useRef, useState } from "react";
import { workspacePlace } from "../ui/place";
import { errorText, logger, toastDismiss, toastLoading } from "../platform";
import { AnswerOrder } from "../ui/answerOrder";
import { usePlaceSwitch } from "../ui/usePlaceSwitch";
import { isMissingFile } from "../api/workspaceFiles";
import type { ConfigSource } from "./configSource";
import { ENDPOINTS_FILE, parseEndpointLists, type EndpointLists, type SavedEndpoint } from "../api/endpointFile";
import { orderProviders, fetchProviders } from "./providers";
import { PROVIDER_CATALOG, type ProviderInfo } from "./providerCatalog";
import type { WorkspaceFileAccess } from "./workspaceFileAccess";

export interface EndpointDataInputs extends ConfigSource {
  venvDir: string;
  files: WorkspaceFileAccess;
}

const NO_LISTS: EndpointLists = { endpoints: [], compiler_endpoints: [], stt_endpoints: [] };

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

  const reads = useRef(new AnswerOrder());
  // whether the lists came from a read (lists made before any workspace exists go along with the page)
  const listsRead = useRef(false);
  const showLists = useCallback((lists: EndpointLists) => {
    setSavedEndpoints(lists.endpoints);
    setSavedCompilerEndpoints(lists.compiler_endpoints);
    setSavedSttEndpoints(lists.stt_endpoints);
  }, []);
  usePlaceSwitch(workspacePlace(inputs), () => {
    reads.current.dropAll();
    if (listsRead.current) showLists(NO_LISTS);
    listsRead.current = false;
    setEndpointsFailure(null);
  });

  // Never rejects: a failed read is kept in endpointsFailure, which the views show with Retry.
  // A read overtaken by a newer one is dropped; a switch also aborts its request.
  const loadSavedEndpoints = useCallback(async () => {
    const current = ref.current;
    const ticket = reads.current.begin();
    try {
      if (!current.currentWorkspaceId && current.dataMode !== "remote") {
        if (!ticket.land()) return;
        setSavedEndpoints([]);
        setSavedCompilerEndpoints([]);
        return;
      }
      try {
        const lists = parseEndpointLists(await current.files.readWorkspaceFile(ENDPOINTS_FILE, ticket.signal));
        if (!ticket.land()) return;
        showLists(lists);
        listsRead.current = true;
        setEndpointsFailure(null);
      } catch (error) {
        if (!ticket.land()) return;
        showLists(NO_LISTS);
        const missing = isMissingFile(error);
        if (!missing) logger.warn("App", `endpoint file read failed: ${errorText(error)}`);
        setEndpointsFailure(missing ? null : { error });
      }
    } finally {
      ticket.end();
    }
  }, [showLists]);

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
