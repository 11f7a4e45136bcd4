// Everything the application component holds for the configuration views, in one
// call: the environment draft, the workspace file access, the endpoint and
// provider lists, and the restart with its overlay phase.
import { useMemo } from "react";
import type { ConfigSource } from "./configSource";
import { useEndpointData } from "./useEndpointData";
import { useEnvManager } from "./useEnvManager";
import { useRestartService, type RestartInputs } from "./useRestartService";
import { createWorkspaceFileAccess } from "./workspaceFileAccess";

export type ConfigServiceInputs = ConfigSource & RestartInputs;

export function useConfigServices(inputs: ConfigServiceInputs) {
  const env = useEnvManager(inputs);
  const { shouldUseHttpApi, httpApiBase, dataMode, currentWorkspaceId } = inputs;
  // one access per place and source, bound to it: a write goes where its caller's data was read,
  // also when the page switched while the caller was at work
  const files = useMemo(
    () => createWorkspaceFileAccess(() => ({ shouldUseHttpApi, httpApiBase, dataMode, currentWorkspaceId })),
    [shouldUseHttpApi, httpApiBase, dataMode, currentWorkspaceId],
  );
  const endpoints = useEndpointData({ ...inputs, files });
  const restart = useRestartService(inputs);
  return { env, files, endpoints, restart };
}

export type ConfigServices = ReturnType<typeof useConfigServices>;
