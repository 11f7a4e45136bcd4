// The organisation's inbox: messages by priority, reading and approvals; polls while open.
import { useCallback, useState } from "react";
import { z } from "zod";
import { sendWrite } from "../../api/backendWrite";
import { getJson } from "../../api/decode";
import { answerList, optFlag, optNumber, optText } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { ReadState } from "../../ui/ReadState";
import { usePolling, useRead } from "../../ui/useRead";
import { inboxCategory, inboxPriority, monthDayTime } from "./runtimeModel";
import { i18n } from "../../i18n";

interface InboxMessage {
  id: string;
  status: string;
  priority: string;
  category?: string;
  created_at?: string | number;
  title: string;
  body?: string;
  source_node?: string;
  approval_id?: string;
  requires_approval?: boolean;
  acted_result?: string;
}

interface InboxAnswer {
  messages?: InboxMessage[];
  unread_count?: number;
  pending_approvals?: number;
}

const inboxShape = z.object({
  messages: answerList(
    z.object({
      id: z.string(),
      status: z.string().catch(""),
      priority: z.string().catch(""),
      category: optText.catch(undefined),
      created_at: z.union([z.string(), z.number()]).optional().catch(undefined),
      title: z.string().catch(""),
      body: optText.catch(undefined),
      source_node: optText.catch(undefined),
      approval_id: optText.catch(undefined),
      requires_approval: optFlag.catch(undefined),
      acted_result: optText.catch(undefined),
    }),
  ),
  unread_count: optNumber.catch(undefined),
  pending_approvals: optNumber.catch(undefined),
}) satisfies z.ZodType<InboxAnswer>;

const FILTERS = [
  ["all", "全部", ""],
  ["unread", "未读", "unread_only=true&"],
  ["approval", "待审批", "pending_approval=true&"],
] as const;
const POLL_MS = 10_000;

export function OrgInboxPanel({ apiBaseUrl, orgId, onClose }: { apiBaseUrl: string; orgId: string; onClose: () => void }) {
  const base = `${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}/inbox`;
  const [filter, setFilter] = useState<(typeof FILTERS)[number][0]>("all");
  const [open, setOpen] = useState<string | null>(null);
  const read = useRead(
    useCallback(
      (signal: AbortSignal) => {
        const query = FILTERS.find(([key]) => key === filter)![2];
        return getJson(`${base}?${query}limit=50`, inboxShape, REQUEST_LIMIT_MS, signal);
      },
      [base, filter],
    ),
    "OrgInbox",
  );
  usePolling(read, POLL_MS);
  const load = () => read.reload({ quiet: true });

  const act = async (url: string, body?: unknown) => {
    // the list read again shows what the backend holds
    await sendWrite(url, { body }).catch((error: unknown) => toastRequestFailure(i18n.t("orgEditor.actionFailed"), error));
    await load();
  };

  const toggle = (message: InboxMessage) => {
    const opening = open !== message.id;
    setOpen(opening ? message.id : null);
    if (opening && message.status === "unread") void act(`${base}/${encodeURIComponent(message.id)}/read`);
  };

  const answer = read.data;
  return (
    <aside className="org-inbox" aria-label="组织消息">
      <header className="org-panel-head">
        <div className="org-row">
          <h3>组织消息</h3>
          {(answer?.unread_count ?? 0) > 0 && <span className="org-count">{answer!.unread_count}</span>}
          {(answer?.pending_approvals ?? 0) > 0 && <span style={{ color: "#f59e0b" }}>{answer!.pending_approvals} 待审</span>}
        </div>
        <div className="org-row">
          <button type="button" onClick={() => void act(`${base}/read-all`)}>
            全部已读
          </button>
          <button type="button" aria-label="关闭" onClick={onClose}>
            ✕
          </button>
        </div>
      </header>
      <nav className="org-row org-inbox-filters">
        {FILTERS.map(([key, label]) => (
          <button key={key} type="button" aria-pressed={filter === key} onClick={() => setFilter(key)}>
            {label}
          </button>
        ))}
      </nav>
      <div className="org-inbox-list">
        <ReadState
          read={read}
          isEmpty={(inbox) => inbox.messages.length === 0}
          empty={<p className="org-muted">暂无消息</p>}
          loading={<p className="org-muted">加载中...</p>}
        >
          {(inbox) =>
            inbox.messages.map((message) => {
              const priority = inboxPriority(message.priority);
              const category = inboxCategory(message.category);
              const acted = message.status === "acted";
              return (
                <div key={message.id} className={`org-inbox-msg ${message.status}`}>
                  <button type="button" className="org-inbox-summary" onClick={() => toggle(message)}>
                    <span className="org-row">
                      <i className="org-dot" style={{ background: priority.color }} />
                      <small>{priority.label}</small>
                      {category && <span className="org-chip">{category}</span>}
                      <small>{monthDayTime(message.created_at)}</small>
                    </span>
                    <span style={{ fontWeight: message.status === "unread" ? 700 : 400 }}>
                      {message.title}
                      {acted &&
                        (message.acted_result === "approve" ? (
                          <span style={{ color: "#22c55e" }}> [已批准]</span>
                        ) : (
                          <span style={{ color: "#ef4444" }}> [已拒绝]</span>
                        ))}
                    </span>
                  </button>
                  {open === message.id && (
                    <div className="org-inbox-body">
                      {message.body && <pre>{message.body}</pre>}
                      {message.source_node && <small>来源: {message.source_node}</small>}
                      {message.approval_id && <small>审批编号: {message.approval_id}</small>}
                      {message.requires_approval && !acted && (
                        <div className="org-row">
                          {[
                            ["approve", "批准"],
                            ["reject", "拒绝"],
                          ].map(([decision, label]) => (
                            <button
                              key={decision}
                              type="button"
                              onClick={() => void act(`${base}/${encodeURIComponent(message.id)}/resolve`, { decision })}
                            >
                              {label}
                            </button>
                          ))}
                        </div>
                      )}
                    </div>
                  )}
                </div>
              );
            })
          }
        </ReadState>
      </div>
    </aside>
  );
}
