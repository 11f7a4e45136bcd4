import { afterEach, describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import type { ConfigServiceInputs } from "./useConfigServices";

let desktop: CommandShell;
afterEach(() => {
  removeCommands();
});

const inputs = (currentWorkspaceId: string | null): ConfigServiceInputs => ({
  shouldUseHttpApi: false,
  httpApiBase: "http://127.0.0.1:18900",
  dataMode: "local",
  currentWorkspaceId,
  venvDir: "/r/venv",
  apiBaseUrl: "http://127.0.0.1:18900",
  workspaces: [],
  setBackendVersion: () => undefined,
  refreshStatus: async () => undefined,
  waitForServiceDown: async () => true,
});

describe("configuration services of the application", () => {
  it("load the endpoint lists and providers from the current workspace, and follow a workspace change", async () => {
    desktop = installCommands({
      workspace_read_file: ({ workspaceId }) =>
        workspaceId === "w1"
          ? JSON.stringify({ endpoints: [{ name: "b", priority: 2 }, { name: "a", priority: 1 }], stt_endpoints: [{ name: "s" }] })
          : "",
      zelmorvin_list_providers: () => {
        throw new Error("python failed");
      },
    });
    const { useConfigServices } = await import("./useConfigServices");
    const { result, rerender } = renderHook((props: ConfigServiceInputs) => useConfigServices(props), {
      initialProps: inputs("w1"),
    });
    await act(() => result.current.endpoints.loadSavedEndpoints());
    expect(result.current.endpoints.savedEndpoints.map((e) => e.name)).toEqual(["a", "b"]);
    expect(result.current.endpoints.savedSttEndpoints.map((e) => e.name)).toEqual(["s"]);

    rerender(inputs("w2"));
    await act(() => result.current.endpoints.loadSavedEndpoints());
    expect(result.current.endpoints.savedEndpoints).toEqual([]);
    expect(desktop.calls("workspace_read_file").map((c) => c.payload.workspaceId)).toEqual(["w1", "w2"]);

    await act(() => result.current.endpoints.doLoadProviders());
    expect(result.current.endpoints.providers).toHaveLength(31);
    expect(result.current.endpoints.providers.at(-1)?.slug).toBe("custom");
  });
});
