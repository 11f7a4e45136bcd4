// Everything the application component holds for the configuration views, in one
// call: the environment draft, the workspace file access, the endpoint and
// provider lists, and the restart with its overlay phase.
import { useMemo, useRef } from "react";
import type { ConfigSource } from "./configSource";
import { useEndpointData } from "./useEndpointData";
import { useEnvManager } from "./useEnvManager";
import { useRestartService, type RestartInputs } from "./useRestartService";
import { createWorkspaceFileAccess } from "./workspaceFileAccess";

export type ConfigServiceInputs = ConfigSource & RestartInputs;

export function useConfigServices(inputs: ConfigServiceInputs) {
  const ref = useRef<ConfigSource>(inputs);
  ref.current = inputs;
  const env = useEnvManager(inputs);
  const files = useMemo(() => createWorkspaceFileAccess(() => ref.current), []);
  const endpoints = useEndpointData({ ...inputs, files });
  const restart = useRestartService(inputs);
  return { env, files, endpoints, restart };
}

export type ConfigServices = ReturnType<typeof useConfigServices>;
