// The flow-graph canvas with its toolbar, zoom buttons, minimap and context menus.
import { useEffect, useState, type MouseEvent as ReactMouseEvent } from "react";
import {
  Background,
  BackgroundVariant,
  MiniMap,
  ReactFlow,
  useReactFlow,
  type Connection,
  type EdgeChangeset,
  type NodeChangeset,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { OrgNodeCard, SelectedNodeContext } from "./OrgNodeCard";
import { EDGE_TYPES, type OrgCanvasEdge, type OrgCanvasNode } from "./orgModel";

const NODE_TYPES = { orgNode: OrgNodeCard };
// Fitted nodes keep clear of what floats over the canvas's edges: the tool buttons at the top
// left, the zoom buttons down the left side and the map at the bottom right.
const FIT_VIEW = { padding: { top: "56px", left: "64px", bottom: "40px", right: "40px" } } as const;

type Menu =
  | { kind: "node"; id: string; x: number; y: number }
  | { kind: "edge"; id: string; x: number; y: number }
  | { kind: "pane"; x: number; y: number };

export interface OrgCanvasProps {
  nodes: OrgCanvasNode[];
  edges: OrgCanvasEdge[];
  live: boolean;
  narrow: boolean;
  selectedNodeId: string | null;
  hasCopy: boolean;
  onNodesChange: (changes: NodeChangeset<OrgCanvasNode>) => void;
  onEdgesChange: (changes: EdgeChangeset<OrgCanvasEdge>) => void;
  onConnect: (connection: Connection) => void;
  onNodeClick: (id: string) => void;
  onEdgeClick: (id: string) => void;
  onPaneClick: () => void;
  onMenuSelectNode: (id: string) => void;
  onMenuSelectEdge: (id: string) => void;
  onOpenAddDialog: () => void;
  onLayout: () => void;
  onDeleteNode: (id: string) => void;
  onCopyNode: (id: string) => void;
  onPaste: () => void;
  onAddNodeFromMenu: () => void;
  onReverseEdge: (id: string) => void;
  onDeleteEdge: (id: string) => void;
  /** Opens the console for a node; offered only while live. */
  onChatNode?: (id: string) => void;
}

export function OrgCanvas(props: OrgCanvasProps) {
  const flow = useReactFlow();
  const [menu, setMenu] = useState<Menu | null>(null);
  const [mapOpen, setMapOpen] = useState(false);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    window.addEventListener("click", close);
    window.addEventListener("scroll", close, true);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("scroll", close, true);
    };
  }, [menu]);

  const openMenu = (event: ReactMouseEvent | MouseEvent, next: Menu) => {
    event.preventDefault();
    setMenu(next);
  };
  // the laid-out nodes are fitted into view: a fit asked for now waits for them to arrive
  const layout = () => {
    props.onLayout();
    void flow.fitView(FIT_VIEW);
  };
  const item = (label: string, action: () => void) => (
    <button type="button" className="org-menu-item" onClick={action}>
      {label}
    </button>
  );

  return (
    <SelectedNodeContext.Provider value={props.selectedNodeId}>
      <div className="org-canvas" onContextMenu={(event) => event.preventDefault()}>
        <ReactFlow<OrgCanvasNode, OrgCanvasEdge>
          nodes={props.nodes}
          edges={props.edges}
          nodeTypes={NODE_TYPES}
          onNodesChange={props.onNodesChange}
          onEdgesChange={props.onEdgesChange}
          onConnect={props.onConnect}
          onNodeClick={(_, node) => props.onNodeClick(node.id)}
          onEdgeClick={(_, edge) => props.onEdgeClick(edge.id)}
          onPaneClick={() => {
            setMenu(null);
            props.onPaneClick();
          }}
          onNodeContextMenu={(event, node) => {
            props.onMenuSelectNode(node.id);
            openMenu(event, { kind: "node", id: node.id, x: event.clientX, y: event.clientY });
          }}
          onEdgeContextMenu={(event, edge) => {
            props.onMenuSelectEdge(edge.id);
            openMenu(event, { kind: "edge", id: edge.id, x: event.clientX, y: event.clientY });
          }}
          onPaneContextMenu={(event) => openMenu(event, { kind: "pane", x: event.clientX, y: event.clientY })}
          nodesDraggable={!props.live}
          nodesConnectable={!props.live}
          connectOnClick
          snapToGrid
          snapGrid={[20, 20]}
          fitView
          fitViewOptions={FIT_VIEW}
          attributionPosition="top-right"
          deleteKeyCode={null}
          connectionLineStyle={{ stroke: "var(--primary)", strokeDasharray: "6 3" }}
        >
          <Background variant={BackgroundVariant.Dots} gap={20} />
          {!props.narrow &&
            (mapOpen ? (
              <div className="org-minimap">
                <button type="button" className="org-minimap-title" onClick={() => setMapOpen(false)}>
                  导航图
                </button>
                <MiniMap pannable zoomable style={{ width: 180, height: 120, position: "static" }} />
                <div className="org-legend">
                  {Object.values(EDGE_TYPES).map((type) => (
                    <span key={type.label}>
                      <i style={{ background: type.color }} />
                      {type.label}
                    </span>
                  ))}
                </div>
              </div>
            ) : (
              <button type="button" className="org-minimap-toggle" onClick={() => setMapOpen(true)}>
                展开导航图
              </button>
            ))}
        </ReactFlow>
        <div className="org-toolbar">
          <button type="button" onClick={props.onOpenAddDialog}>
            节点
          </button>
          <button type="button" onClick={layout}>
            布局
          </button>
          {props.selectedNodeId && (
            <button
              type="button"
              title="删除选中节点"
              aria-label="删除选中节点"
              onClick={() => props.onDeleteNode(props.selectedNodeId!)}
            >
              ✕
            </button>
          )}
        </div>
        <div className="org-zoom">
          <button type="button" title="放大" aria-label="放大" onClick={() => void flow.zoomIn()}>
            +
          </button>
          <button type="button" title="缩小" aria-label="缩小" onClick={() => void flow.zoomOut()}>
            −
          </button>
          <button type="button" title="适应视图" aria-label="适应视图" onClick={() => void flow.fitView(FIT_VIEW)}>
            ⤢
          </button>
        </div>
        {menu && (
          <div className="org-menu" style={{ left: menu.x, top: menu.y }} role="menu">
            {menu.kind === "node" && (
              <>
                {props.live && props.onChatNode && item("与该节点对话", () => props.onChatNode!(menu.id))}
                {item("复制节点", () => props.onCopyNode(menu.id))}
                {item("删除节点", () => props.onDeleteNode(menu.id))}
              </>
            )}
            {menu.kind === "edge" && (
              <>
                {item("反转方向", () => props.onReverseEdge(menu.id))}
                {item("删除连线", () => props.onDeleteEdge(menu.id))}
              </>
            )}
            {menu.kind === "pane" && (
              <>
                {item("添加节点", props.onAddNodeFromMenu)}
                {props.hasCopy && item("粘贴节点", props.onPaste)}
                {item("自动布局", layout)}
              </>
            )}
          </div>
        )}
      </div>
    </SelectedNodeContext.Provider>
  );
}
