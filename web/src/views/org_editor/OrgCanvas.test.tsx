import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { ReactFlowProvider } from "@xyflow/react";
import { OrgCanvas, type OrgCanvasProps } from "./OrgCanvas";

// the canvas's own fit, watched
const flow = vi.hoisted(() => ({ fitView: vi.fn() }));
vi.mock("@xyflow/react", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@xyflow/react")>();
  return {
    ...actual,
    useReactFlow: () => {
      const instance = actual.useReactFlow();
      return { ...instance, fitView: (...args: Parameters<typeof instance.fitView>) => (flow.fitView(...args), instance.fitView(...args)) };
    },
  };
});
import { newNode, toCanvasEdge, toCanvasNode, newEdge } from "./orgModel";

// jsdom lays nothing out; the canvas only needs the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

function renderCanvas(over: Partial<OrgCanvasProps> = {}) {
  const handlers = Object.fromEntries(
    [
      "onNodesChange", "onEdgesChange", "onConnect", "onNodeClick", "onEdgeClick", "onPaneClick", "onMenuSelectNode",
      "onMenuSelectEdge", "onOpenAddDialog", "onLayout", "onDeleteNode", "onCopyNode", "onPaste", "onAddNodeFromMenu",
      "onReverseEdge", "onDeleteEdge",
    ].map((name) => [name, vi.fn()]),
  ) as unknown as OrgCanvasProps;
  const a = newNode("总监", "技术部", { id: "a", status: "busy", current_task: "x".repeat(45) });
  const b = newNode("工程师", "", { id: "b", ephemeral: true });
  const props: OrgCanvasProps = {
    ...handlers,
    nodes: [toCanvasNode(a), toCanvasNode(b)],
    edges: [toCanvasEdge({ ...newEdge("a", "b"), id: "e" })],
    live: false,
    narrow: false,
    selectedNodeId: "a",
    hasCopy: false,
    ...over,
  };
  render(
    <ReactFlowProvider>
      <OrgCanvas {...props} />
    </ReactFlowProvider>,
  );
  return props;
}

describe("OrgCanvas", () => {
  it("draws the cards with their badges, chips and the running task cut to 40 characters", () => {
    renderCanvas();
    expect(screen.getByTestId("org-node-a")).toHaveTextContent("执行中");
    expect(screen.getByTestId("org-node-a")).toHaveTextContent(`${"x".repeat(40)}...`);
    expect(screen.getByTestId("org-node-b")).toHaveTextContent("临时");
    expect(screen.getByRole("button", { name: "删除选中节点" })).toBeInTheDocument();
  });

  it("draws the runtime: pending count, idle chip, the anomaly line and the hover card", () => {
    const runtime = { idle_seconds: 7300, pending_messages: 2, anomaly: "卡住了", external_tools: ["a", "b", "c", "d"] };
    const idle = newNode("测试", "", { id: "r", _runtime: runtime });
    renderCanvas({ nodes: [toCanvasNode(idle)], edges: [] });
    const card = screen.getByTestId("org-node-r");
    expect(card).toHaveTextContent("2h");
    expect(card).toHaveTextContent("卡住了");
    expect(card.style.borderColor).toBe("rgb(245, 158, 11)");
    expect(screen.getByRole("tooltip", { hidden: true })).toHaveTextContent("空闲: 2h1m");
    expect(screen.getByRole("tooltip", { hidden: true })).toHaveTextContent("外部工具: a, b, c +1");
    expect(screen.getByRole("tooltip", { hidden: true })).toHaveTextContent("待处理: 2 条消息");
  });

  it.each([
    ["the toolbar's 布局", () => fireEvent.click(screen.getByRole("button", { name: "布局" }))],
    [
      "the canvas menu's 自动布局",
      () => {
        fireEvent.contextMenu(document.querySelector(".react-flow__pane")!);
        fireEvent.click(screen.getByRole("button", { name: "自动布局" }));
      },
    ],
  ])("fits the laid-out nodes into view after %s", (_name, layOut) => {
    const props = renderCanvas();
    flow.fitView.mockClear();
    layOut();
    expect(props.onLayout).toHaveBeenCalledTimes(1);
    expect(flow.fitView).toHaveBeenCalledTimes(1);
    expect(flow.fitView.mock.invocationCallOrder[0]).toBeGreaterThan(vi.mocked(props.onLayout).mock.invocationCallOrder[0]);
  });

  it("offers paste in the empty-canvas menu only with a copied node", () => {
    const props = renderCanvas({ hasCopy: true });
    fireEvent.contextMenu(document.querySelector(".react-flow__pane")!);
    fireEvent.click(screen.getByRole("button", { name: "粘贴节点" }));
    expect(props.onPaste).toHaveBeenCalled();
  });

  it("offers the node's console in the node menu only while live", () => {
    const props = renderCanvas({ live: true, onChatNode: vi.fn() });
    fireEvent.contextMenu(screen.getByTestId("org-node-b"));
    expect(props.onMenuSelectNode).toHaveBeenCalledWith("b");
    fireEvent.click(screen.getByRole("button", { name: "与该节点对话" }));
    expect(props.onChatNode).toHaveBeenCalledWith("b");
  });
});
