// Each time the service comes to run for the page, the views' failed reads are told to read again.
import { describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { useServiceHere, type ServiceHereInputs } from "./useServiceHere";

const inputs = (answering: boolean): ServiceHereInputs => ({
  dataMode: "remote",
  httpApiBase: "http://remote.test:18900",
  currentWorkspaceId: null,
  workspaces: [],
  answering,
  backendVersion: null,
  setBackendVersion: () => undefined,
});

describe("the service for the page", () => {
  it("counts a return each time it comes to run, and none while it runs on or stays stopped", () => {
    const hook = renderHook(({ answering }) => useServiceHere(inputs(answering)), { initialProps: { answering: false } });
    const seen = (answering: boolean) => {
      hook.rerender({ answering });
      return [hook.result.current.serviceRunning, hook.result.current.backendReturns];
    };
    expect(seen(false)).toEqual([false, 0]);
    expect(seen(true)).toEqual([true, 1]);
    expect(seen(true)).toEqual([true, 1]);
    expect(seen(false)).toEqual([false, 1]);
    expect(seen(true)).toEqual([true, 2]);
  });
});
