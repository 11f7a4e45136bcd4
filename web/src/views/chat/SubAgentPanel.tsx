// Progress of the sub-agents working for the open conversation, four cards per page.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AgentIcon } from "./AgentIcon";
import type { SubTaskStatus } from "./types";

const PAGE_SIZE = 4;
const STATUS_KEYS: Record<string, string> = {
  starting: "chat.subAgentStarting",
  running: "chat.subAgentRunning",
  completed: "chat.subAgentDone",
  error: "chat.subAgentError",
  timeout: "chat.subAgentTimeout",
  cancelled: "chat.subAgentCancelled",
};

export function formatElapsed(seconds: number): string {
  const s = Math.floor(seconds);
  if (s < 60) return `${s}s`;
  const rest = s % 60;
  return `${Math.floor(s / 60)}m${rest ? `${rest}s` : ""}`;
}

export function SubAgentPanel({ tasks }: { tasks: SubTaskStatus[] }) {
  const { t } = useTranslation();
  const [page, setPage] = useState(0);
  const pages = Math.max(1, Math.ceil(tasks.length / PAGE_SIZE));
  const current = Math.min(page, pages - 1);
  return (
    <div className="chat-subagents">
      <div className="flex items-center gap-2">
        <span className="font-medium">{t("chat.subAgentPanel")}</span>
        {tasks.length > PAGE_SIZE && (
          <span className="ml-auto flex items-center gap-1">
            <button type="button" onClick={() => setPage(Math.max(0, current - 1))}>
              ‹
            </button>
            {current + 1}/{pages}
            <button type="button" onClick={() => setPage(Math.min(pages - 1, current + 1))}>
              ›
            </button>
          </span>
        )}
      </div>
      <div className="grid gap-2 sm:grid-cols-2">
        {tasks.slice(current * PAGE_SIZE, current * PAGE_SIZE + PAGE_SIZE).map((task) => {
          const live = task.status === "starting" || task.status === "running";
          const tools = task.tools_executed ?? [];
          return (
            <div key={task.agent_id} className="chat-subagent-card">
              <div className="flex items-center gap-1">
                <AgentIcon icon={task.icon ?? "🤖"} />
                <span className="font-medium">{task.name ?? task.agent_id}</span>
                <span className="chat-badge">
                  {live && <span className="chat-pulse-dot" />}
                  {STATUS_KEYS[task.status] ? t(STATUS_KEYS[task.status]) : task.status}
                </span>
              </div>
              <div className="chat-muted">
                {t("chat.subAgentIter")} {task.iteration ?? 0} · {formatElapsed(task.elapsed_s ?? 0)} · {t("chat.subAgentTools")} ×
                {task.tools_total ?? 0}
              </div>
              <div className="chat-muted">
                {tools.length === 0
                  ? "…"
                  : tools.map((tool, i) => {
                      const last = i === tools.length - 1;
                      return (
                        <div key={i} className={last && live ? "animate-pulse" : ""}>
                          {last && live ? "▸" : "▹"} {tool}
                        </div>
                      );
                    })}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
