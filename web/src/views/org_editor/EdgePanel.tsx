// Side panel of the selected line: ends, type, label, direction, priority and rate limit.
import { EDGE_TYPES, type OrgEdge } from "./orgModel";
import { Check, Field, FieldGroup, intOr } from "./panelKit";

interface Props {
  edge: OrgEdge;
  sourceTitle: string;
  targetTitle: string;
  onPatch: (patch: Partial<OrgEdge>) => void;
  onDelete: () => void;
  onClose: () => void;
}

export function EdgePanel({ edge, sourceTitle, targetTitle, onPatch, onDelete, onClose }: Props) {
  return (
    <aside className="org-panel org-edge-panel" aria-label="连线属性">
      <header className="org-panel-head">
        <h3>连线属性</h3>
        <button type="button" aria-label="关闭" onClick={onClose}>
          ✕
        </button>
      </header>
      <div className="org-tab">
        <p>
          起点：<b>{sourceTitle}</b>
        </p>
        <p>
          终点：<b>{targetTitle}</b>
        </p>
        <FieldGroup label="连线类型">
          <div className="org-row">
            {Object.entries(EDGE_TYPES).map(([key, type]) => (
              <button
                key={key}
                type="button"
                aria-pressed={edge.edge_type === key}
                style={{ borderColor: type.color }}
                onClick={() => onPatch({ edge_type: key })}
              >
                {type.label}
              </button>
            ))}
          </div>
        </FieldGroup>
        <Field label="标签">
          <input
            value={edge.label ?? ""}
            placeholder="可选，如「技术指导」「审批」"
            onChange={(event) => onPatch({ label: event.target.value })}
          />
        </Field>
        <Check
          label={
            <>
              双向通信 <small>关闭后只能从起点向终点发消息</small>
            </>
          }
          checked={edge.bidirectional ?? true}
          onChange={(on) => onPatch({ bidirectional: on })}
        />
        <Field label={`优先级 ${edge.priority ?? 0}`}>
          <input
            type="range"
            min={0}
            max={10}
            step={1}
            value={edge.priority ?? 0}
            onChange={(event) => onPatch({ priority: intOr(event.target.value, 0) })}
          />
        </Field>
        <Field label="通信频率上限 (次/小时)">
          <input
            type="number"
            min={1}
            max={999}
            value={edge.bandwidth_limit ?? 60}
            onChange={(event) => onPatch({ bandwidth_limit: intOr(event.target.value, 60) })}
          />
        </Field>
        <button type="button" className="org-danger" onClick={onDelete}>
          删除连线
        </button>
      </div>
    </aside>
  );
}
