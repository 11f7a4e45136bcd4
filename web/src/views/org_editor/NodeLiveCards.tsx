// The node panel's live cards: status, schedules, recent activity, the thinking timeline and the current task.
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { getJson } from "../../api/decode";
import { answerList, anyObject, optText } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import { ReadFailure, readCount, ReadNotes } from "../../ui/ReadState";
import { usePolling, useRead } from "../../ui/useRead";
import { clockTime } from "./liveModel";
import { nodeStatusLabel, statusColor, type OrgNode } from "./orgModel";

const POLL_MS = 8000;
const MSG_COLORS: Record<string, string> = {
  task_assign: "#7c3aed",
  task_result: "#059669",
  question: "#2563eb",
  answer: "#0891b2",
  escalation: "#dc2626",
  deliverable: "#d97706",
};

interface ActivityEvent {
  event_id?: string;
  event_type?: string;
  timestamp?: string | number;
  data?: Record<string, unknown>;
}
interface Schedule {
  id: string;
  name: string;
  enabled: boolean;
  last_run_at?: string | number;
  last_result_summary?: string;
}
interface ThinkingEntry {
  type?: string;
  timestamp?: string | number;
  direction?: string;
  peer?: string;
  msg_type?: string;
  content?: string;
  event_type?: string;
  data?: Record<string, unknown>;
}

const stamp = z.union([z.string(), z.number()]).optional().catch(undefined);
const eventsShape = answerList(
  z.object({ event_id: optText, event_type: optText, timestamp: stamp, data: anyObject.optional().catch(undefined) }),
) satisfies z.ZodType<ActivityEvent[]>;
const schedulesShape = answerList(
  z.object({
    id: z.string(),
    name: z.string().catch(""),
    enabled: z.boolean().catch(false),
    last_run_at: stamp,
    last_result_summary: optText.catch(undefined),
  }),
) satisfies z.ZodType<Schedule[]>;
const thinkingShape = z.object({
  timeline: answerList(
    z.object({
      type: optText,
      timestamp: stamp,
      direction: optText,
      peer: optText,
      msg_type: optText,
      content: optText,
      event_type: optText,
      data: anyObject.optional().catch(undefined),
    }),
  ),
}) satisfies z.ZodType<{ timeline: ThinkingEntry[] }>;

const LOADING = <p className="org-muted">加载中...</p>;

function dotColor(type: string): string {
  if (type.includes("fail") || type.includes("error")) return "var(--danger)";
  if (type.includes("complete")) return "var(--ok)";
  return "var(--primary)";
}

function dataLines(data: Record<string, unknown> | undefined, cut: number): string[] {
  return Object.entries(data ?? {})
    .slice(0, 3)
    .map(([key, value]) => `${key}: ${(typeof value === "string" ? value : JSON.stringify(value)).slice(0, cut)}`);
}

function fullTime(value: string | number | undefined): string {
  const ms = typeof value === "number" ? (value < 1e12 ? value * 1000 : value) : Date.parse(String(value));
  if (Number.isNaN(ms)) return "";
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(date.getMonth() + 1)}/${pad(date.getDate())} ${clockTime(ms, true)}`;
}

export function NodeLiveCards({ apiBaseUrl, orgId, node }: { apiBaseUrl: string; orgId: string; node: OrgNode }) {
  const { t } = useTranslation();
  const org = `${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}`;
  const id = encodeURIComponent(node.id);
  const events = useRead(
    useCallback((signal: AbortSignal) => getJson(`${org}/events?actor=${id}&limit=20`, eventsShape, REQUEST_LIMIT_MS, signal), [org, id]),
    "OrgNodeActivity",
  );
  const schedules = useRead(
    useCallback((signal: AbortSignal) => getJson(`${org}/nodes/${id}/schedules`, schedulesShape, REQUEST_LIMIT_MS, signal), [org, id]),
    "OrgNodeSchedules",
  );
  const thinking = useRead(
    useCallback(
      async (signal: AbortSignal) => (await getJson(`${org}/nodes/${id}/thinking?limit=30`, thinkingShape, REQUEST_LIMIT_MS, signal)).timeline,
      [org, id],
    ),
    "OrgNodeThinking",
  );
  usePolling(events, POLL_MS);
  usePolling(schedules, POLL_MS);
  usePolling(thinking, POLL_MS);
  const [expanded, setExpanded] = useState<number | null>(null);

  const statusUnknown = events.failed || schedules.failed || thinking.failed;
  const eventList = events.data ?? [];
  const timeline = (thinking.data ?? []).slice(0, 30).filter((entry) => entry.type === "message" || entry.type === "event");
  const scheduleList = schedules.data ?? [];
  return (
    <div className="org-live-cards">
      <section className="org-card">
        <b>节点状态</b>
        <span className="org-row">
          {/* beside reads of the node that failed, its last known status is no news of it */}
          {statusUnknown ? (
            <span className="org-muted">{t("orgEditor.statusUnknown")}</span>
          ) : (
            <span style={{ color: statusColor(node.status) }}>{nodeStatusLabel(node.status)}</span>
          )}
          {node.is_clone && <span className="org-badge">副本</span>}
          {node.ephemeral && <span className="org-badge">临时</span>}
        </span>
      </section>
      {(scheduleList.length > 0 || schedules.failed) && (
        <section className="org-card">
          <b>定时任务</b>
          <ReadFailure read={schedules} />
          {scheduleList.map((schedule) => (
            <div key={schedule.id} className="org-stat-line">
              {schedule.name} <small>{schedule.enabled ? "启用" : "禁用"}</small>{" "}
              {schedule.last_run_at !== undefined && <small>上次: {fullTime(schedule.last_run_at)}</small>}
              {schedule.last_result_summary && <div className="org-one-line">{schedule.last_result_summary}</div>}
            </div>
          ))}
        </section>
      )}
      <section className="org-card">
        <b>最近活动{readCount(events, eventList.length)}</b>
        <ReadNotes read={events} empty={<p className="org-muted">暂无活动记录</p>} loading={LOADING} />
        {eventList.slice(0, 15).map((event, index) => {
          const type = event.event_type ?? "";
          return (
            <div key={event.event_id ?? index} className="org-stat-line">
              <i className="org-dot" style={{ background: dotColor(type) }} /> {type.replace(/_/g, " ")}{" "}
              <small>{clockTime(event.timestamp, true)}</small>
              {dataLines(event.data, 60).map((line) => (
                <div key={line} className="org-muted">
                  {line}
                </div>
              ))}
            </div>
          );
        })}
      </section>
      <section className="org-card">
        <b>思维链{readCount(thinking, timeline.length)}</b>
        <ReadNotes
          read={thinking}
          isEmpty={() => timeline.length === 0}
          empty={<p className="org-muted">暂无思维链记录</p>}
          loading={LOADING}
        />
        {timeline.map((entry, index) => {
          const open = expanded === index;
          const toggle = () => setExpanded(open ? null : index);
          if (entry.type === "message") {
            const content = entry.content ?? "";
            const msgType = entry.msg_type ?? "";
            return (
              <button key={index} type="button" className="org-thinking" onClick={toggle}>
                <span className="org-row">
                  {entry.direction === "out" ? `→ ${entry.peer ?? ""}` : `← ${entry.peer ?? ""}`}
                  <span className="org-chip" style={{ color: MSG_COLORS[msgType] ?? "#6b7280" }}>
                    {msgType.replace(/_/g, " ")}
                  </span>
                  <small>{clockTime(entry.timestamp, true)}</small>
                </span>
                <span>{open || content.length <= 150 ? content : `${content.slice(0, 150)}…`}</span>
                {!open && content.length > 150 && <small className="org-muted">点击展开全文</small>}
              </button>
            );
          }
          const type = entry.event_type ?? "";
          const tool = type.includes("tool");
          const fields = Object.keys(entry.data ?? {}).length;
          return (
            <button key={index} type="button" className="org-thinking" onClick={toggle}>
              <span className="org-row">
                <i className="org-dot" style={{ background: tool ? "#a855f7" : dotColor(type) }} />
                {tool ? `⚙ ${type}` : type}
                <small>{clockTime(entry.timestamp, true)}</small>
              </span>
              {open
                ? Object.entries(entry.data ?? {}).map(([key, value]) => (
                    <span key={key} className="org-muted">
                      {key}: {typeof value === "string" ? value : JSON.stringify(value)}
                    </span>
                  ))
                : dataLines(entry.data, 80).map((line) => (
                    <span key={line} className="org-muted">
                      {line}
                    </span>
                  ))}
              {!open && fields > 3 && <small className="org-muted">点击查看全部 {fields} 个字段</small>}
            </button>
          );
        })}
      </section>
      {node.current_task && (
        <section className="org-card">
          <b>当前任务</b>
          <p>{node.current_task}</p>
        </section>
      )}
    </div>
  );
}
