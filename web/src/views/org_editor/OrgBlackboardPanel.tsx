// "组织黑板" at the foot of the settings panel: shared notes of the organisation by scope.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { sendWrite } from "../../api/backendWrite";
import { fetchJson } from "../../api/decode";
import { answerList, shownList, optText } from "../../api/shapes";
import { toastRequestFailure } from "../../ui/actionError";
import { ReadState } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { memoryType, monthDayTime } from "./runtimeModel";
import { i18n } from "../../i18n";

interface MemoryEntry {
  id: string;
  scope?: string;
  scope_owner?: string;
  source_node?: string;
  memory_type: string;
  content: string;
  tags?: string[];
  created_at?: string | number;
}

export const entriesShape = answerList(
  z.object({
    id: z.string(),
    scope: optText.catch(undefined),
    scope_owner: optText.catch(undefined),
    source_node: optText.catch(undefined),
    memory_type: z.string().catch(""),
    content: z.string().catch(""),
    tags: shownList(z.string()),
    created_at: z.union([z.string(), z.number()]).optional().catch(undefined),
  }),
) satisfies z.ZodType<MemoryEntry[]>;

const SCOPES = [
  ["all", "全部"],
  ["org", "组织级"],
  ["department", "部门级"],
  ["node", "节点级"],
] as const;

function owner(entry: MemoryEntry): string {
  if (entry.scope === "org") return "组织";
  if (entry.scope === "department") return entry.scope_owner ?? "";
  return entry.source_node || "节点";
}

/** reloadKey changes when the organisation's blackboard changed elsewhere. */
export function OrgBlackboardPanel({ apiBaseUrl, orgId, reloadKey = 0 }: { apiBaseUrl: string; orgId: string; reloadKey?: number }) {
  const base = `${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}/memory`;
  const [scope, setScope] = useState<(typeof SCOPES)[number][0]>("all");
  const read = useRead(
    useCallback(() => fetchJson(`${base}?limit=100${scope === "all" ? "" : `&scope=${scope}`}`, entriesShape), [base, scope]),
    "OrgBlackboard",
  );
  const { reload, setData } = read;
  // a change elsewhere reads the notes again; the first key is the mount's own read
  const seenKey = useRef(reloadKey);
  useEffect(() => {
    if (seenKey.current === reloadKey) return;
    seenKey.current = reloadKey;
    void reload();
  }, [reloadKey, reload]);

  const remove = async (id: string) => {
    try {
      await sendWrite(`${base}/${encodeURIComponent(id)}`, { method: "DELETE" });
      setData((list) => list?.filter((entry) => entry.id !== id));
    } catch (error) {
      // the entry stays
      toastRequestFailure(i18n.t("orgEditor.blackboardDeleteFailed"), error);
    }
  };

  return (
    <section className="org-card" aria-label="组织黑板">
      <div className="org-row">
        <b>组织黑板</b>
        <span className="org-topbar-spacer" />
        <button type="button" disabled={read.loading} onClick={() => void reload()}>
          {read.loading ? "..." : "刷新"}
        </button>
      </div>
      <div className="org-row org-wrap">
        {SCOPES.map(([key, label]) => (
          <button key={key} type="button" aria-pressed={scope === key} onClick={() => setScope(key)}>
            {label}
          </button>
        ))}
      </div>
      <ReadState read={read} empty={<p className="org-muted">暂无记录</p>} loading={<p className="org-muted">加载中...</p>}>
        {(entries) => entries.map((entry) => <BlackboardEntry key={entry.id} entry={entry} onRemove={() => void remove(entry.id)} />)}
      </ReadState>
    </section>
  );
}

function BlackboardEntry({ entry, onRemove }: { entry: MemoryEntry; onRemove: () => void }) {
  const type = memoryType(entry.memory_type);
  return (
    <div className="org-memory">
      <div className="org-row">
        <span className="org-chip" style={{ color: type.color }}>
          {type.label}
        </span>
        <small>{owner(entry)}</small>
        <span className="org-topbar-spacer" />
        <button type="button" title="删除此条" aria-label="删除此条" onClick={onRemove}>
          ×
        </button>
      </div>
      <p>{entry.content}</p>
      {(entry.tags ?? []).length > 0 && <small>{entry.tags!.map((tag) => `#${tag}`).join(" ")}</small>}
      <small className="org-muted">
        来自 {entry.source_node} · {monthDayTime(entry.created_at)}
      </small>
    </div>
  );
}
