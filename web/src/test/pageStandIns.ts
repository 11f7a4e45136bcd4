// What a whole view needs of a browser that jsdom lacks, stood in for the tests that render views
// whole: layout observers, a canvas and the event socket (none of them under test), and for the
// tables that render many views in turn, a confirmation answered yes and quiet warnings.
import { createElement, Fragment } from "react";
import { vi } from "vitest";

export function standInForLayoutAndSocket(): void {
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  vi.stubGlobal(
    "WebSocket",
    class {
      readyState = 0;
      addEventListener() {}
      removeEventListener() {}
      close() {}
      send() {}
    },
  );
}

export function standInForTheBrowser(): void {
  standInForLayoutAndSocket();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(window, "confirm").mockReturnValue(true);
  vi.spyOn(window, "alert").mockImplementation(() => undefined);
}

/** The platform with its toasts recorded and no event socket, for `vi.mock("../platform", …)`. */
export async function quietPlatform(importOriginal: () => Promise<typeof import("../platform")>) {
  return {
    ...(await importOriginal()),
    toastError: vi.fn(),
    toastSuccess: vi.fn(),
    toastInfo: vi.fn(),
    toastLoading: () => "loading",
    toastDismiss: () => undefined,
    onWsEvent: () => () => undefined,
  };
}

/** The organisation canvas, which needs a layout engine: its nodes, empty pane and add button as buttons to click. */
export function CanvasStandIn(canvas: {
  nodes: Array<{ id: string; data: { role_title?: string } }>;
  onNodeClick: (id: string) => void;
  onPaneClick: () => void;
  onOpenAddDialog: () => void;
}) {
  return createElement(
    Fragment,
    null,
    ...canvas.nodes.map((node) => createElement("button", { key: node.id, type: "button", onClick: () => canvas.onNodeClick(node.id) }, `node ${node.data.role_title ?? node.id}`)),
    createElement("button", { key: "pane", type: "button", onClick: canvas.onPaneClick }, "pane"),
    createElement("button", { key: "add", type: "button", onClick: canvas.onOpenAddDialog }, "add node"),
  );
}
