// The selected node's details and its neighbours, on the right of the graph.
import { X } from "lucide-react";
import { linkColor, neighbours, nodeColor, nodeTypeLabel, type GraphLink, type GraphNode } from "./graphModel";

interface GraphDetailPanelProps {
  node: GraphNode;
  links: GraphLink[];
  onSelect: (id: string) => void;
  onClose: () => void;
}

export function GraphDetailPanel({ node, links, onSelect, onClose }: GraphDetailPanelProps) {
  const around = neighbours(links, node.id);
  const color = nodeColor(node.node_type);
  return (
    <aside
      className="absolute top-0 right-0 bottom-0 flex flex-col gap-2 overflow-y-auto p-4 text-sm text-white"
      style={{ width: 320, background: "rgba(15,15,28,0.92)" }}
      data-testid="graph-detail"
    >
      <div className="flex items-center justify-between">
        <span className="rounded px-2 py-0.5 text-xs" style={{ background: `${color}33`, color }}>
          {nodeTypeLabel(node.node_type)}
        </span>
        <button type="button" aria-label="关闭" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <p className="whitespace-pre-wrap">{node.content}</p>
      {node.occurred_at && <div>{`时间: ${new Date(node.occurred_at).toLocaleString("zh-CN")}`}</div>}
      <div>{`重要性: ${node.importance.toFixed(2)}`}</div>
      {node.action_category && <div>{`动作: ${node.action_category}`}</div>}
      {node.project && <div>{`项目: ${node.project}`}</div>}
      {node.entities.length > 0 && (
        <div>
          <div className="mb-1 opacity-70">实体</div>
          <div className="flex flex-wrap gap-1">
            {node.entities.map((entity, index) => (
              <span key={index} className="rounded bg-white/10 px-1.5 py-0.5 text-xs">
                {entity.name}
              </span>
            ))}
          </div>
        </div>
      )}
      <div>
        <div className="mb-1 opacity-70">{`关联节点 (${around.length})`}</div>
        {around.slice(0, 15).map((neighbour, index) => (
          <button
            key={`${neighbour.id}-${index}`}
            type="button"
            className="flex w-full items-center gap-2 rounded px-1 py-0.5 text-left text-xs hover:bg-white/10"
            onClick={() => onSelect(neighbour.id)}
          >
            <span className="inline-block h-2 w-2 rounded-full" style={{ background: linkColor(neighbour.dimension) }} />
            <span className="opacity-80">{neighbour.edgeType}</span>
            <span className="font-mono">{neighbour.id.slice(0, 8)}</span>
          </button>
        ))}
      </div>
    </aside>
  );
}
