// Side panel of the selected node: header and the tabs.
import { useState, type ReactNode } from "react";
import { NodeCapabilitiesTab } from "./NodeCapabilitiesTab";
import { NodeIdentityTab } from "./NodeIdentityTab";
import { NodeOverviewTab } from "./NodeOverviewTab";
import type { Read } from "../../ui/useRead";
import type { AgentProfileEntry, McpServerEntry, OrgApi, SkillEntry } from "./orgApi";
import type { OrgNode } from "./orgModel";
import type { NodePatch } from "./panelKit";

const TABS = [
  ["overview", "概览"],
  ["identity", "身份"],
  ["capabilities", "能力"],
  ["tasks", "任务"],
] as const;
export type NodeTab = (typeof TABS)[number][0];

export interface NodePanelProps {
  node: OrgNode;
  orgId: string;
  api: OrgApi;
  servers: Read<McpServerEntry[]>;
  skills: Read<SkillEntry[]>;
  profiles: Read<AgentProfileEntry[]>;
  onPatch: NodePatch;
  onClose?: () => void;
  /** While live: the button that opens this node's console. */
  onChat?: () => void;
  /** The tab shown first (the panel is keyed, so this applies when it opens). */
  initialTab?: NodeTab;
  /** While live: the runtime cards above the overview. */
  liveCards?: ReactNode;
  /** Content of the tab "任务". */
  tasks: ReactNode;
}

/** Rendered with key = node id, so a new selection starts on the first tab. */
export function NodePanel(props: NodePanelProps) {
  const { node, orgId, api, servers, skills, profiles, onPatch, onClose, onChat, tasks, liveCards } = props;
  const [tab, setTab] = useState<NodeTab>(props.initialTab ?? "overview");
  return (
    <aside className="org-panel org-node-panel" aria-label="节点属性">
      <header className="org-panel-head">
        <div>
          <h3>{node.role_title}</h3>
          <small>{node.department || "未分配部门"}</small>
        </div>
        {onClose && (
          <button type="button" aria-label="关闭" onClick={onClose}>
            ✕
          </button>
        )}
      </header>
      {onChat && (
        <button type="button" className="org-chat-node" onClick={onChat}>
          与该节点对话
        </button>
      )}
      <nav className="org-tabs" role="tablist">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </nav>
      {tab === "overview" && liveCards}
      {tab === "overview" && <NodeOverviewTab node={node} profiles={profiles} api={api} onPatch={onPatch} />}
      {tab === "identity" && <NodeIdentityTab node={node} orgId={orgId} api={api} onPatch={onPatch} />}
      {tab === "capabilities" && <NodeCapabilitiesTab node={node} servers={servers} skills={skills} onPatch={onPatch} />}
      {tab === "tasks" && tasks}
    </aside>
  );
}
