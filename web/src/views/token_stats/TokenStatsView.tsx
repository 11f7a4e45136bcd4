// The token statistics view: totals, a timeline, the split by endpoint and operation, and the top sessions.
import { BarChart3 } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { ReadFailed, ReadFailure, ReadLoading } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { useRead } from "../../ui/useRead";
import "../../ui/viewKit.css";
import { GroupPanel, Timeline } from "./TokenCharts";
import { formatBucketTime, formatCost, formatTokens } from "./tokenFormat";
import { PERIODS, statsRequests, type Period } from "./tokenStatsApi";
import "./tokenStats.css";
import { placeScoped } from "../../services/placeScoped";

const TAG = "TokenStats";

function TokenStatsView({ serviceRunning, apiBaseUrl }: ViewProps) {
  const { t } = useTranslation();
  // "" is the page's own origin (the browser build)
  const base = apiBaseUrl;
  const [period, setPeriod] = useState<Period>("1d");
  // each part is a read of its own for the period; all of them run again when the service comes back
  const requests = useMemo(() => statsRequests(base, period), [base, period]);
  const whileRunning = <T,>(load: () => Promise<T>) => (serviceRunning ? load : null);
  const totalsRead = useRead(whileRunning(requests.totals), TAG);
  const byEndpoint = useRead(whileRunning(requests.byEndpoint), TAG);
  const byOperation = useRead(whileRunning(requests.byOperation), TAG);
  const timeline = useRead(whileRunning(requests.timeline), TAG);
  const sessionRead = useRead(whileRunning(requests.sessions), TAG);
  const parts = [totalsRead, byEndpoint, byOperation, timeline, sessionRead];
  const loading = parts.some((part) => part.loading);
  const allFailed = parts.every((part) => part.failed);
  const nothingYet = parts.every((part) => part.data === undefined && !part.failed);
  const load = () => parts.forEach((part) => void part.reload());

  if (!serviceRunning) {
    return <ServiceOffline icon={<BarChart3 size={56} />} title={t("tokenStats.title")} line={t("tokenStats.serviceNotRunning")} />;
  }

  const totals = totalsRead.data;
  const sessions = sessionRead.data ?? [];
  const cards: Array<[string, string, string]> = totals
    ? [
        ["tokenStats.totalTokens", formatTokens(totals.total_tokens), "var(--brand)"],
        ["tokenStats.inputTokens", formatTokens(totals.total_input), "#3b82f6"],
        ["tokenStats.outputTokens", formatTokens(totals.total_output), "#10b981"],
        ["tokenStats.requests", formatTokens(totals.request_count), "#8b5cf6"],
        ["tokenStats.estimatedCost", formatCost(totals.total_cost), "#f59e0b"],
      ]
    : [];

  return (
    <div className="ts-view">
      <div>
        <h2 className="text-lg font-semibold">{t("tokenStats.title")}</h2>
        <p className="text-xs text-muted-foreground">{t("tokenStats.disclaimer")}</p>
      </div>
      <div className="flex flex-wrap items-center gap-1">
        {PERIODS.map((id) => (
          <button key={id} type="button" className="vk-chip" aria-pressed={period === id} onClick={() => setPeriod(id)}>
            {t(`tokenStats.period${id}`)}
          </button>
        ))}
        <button type="button" className="vk-chip ml-auto" disabled={loading} onClick={() => void load()}>
          {loading ? "..." : t("tokenStats.refresh")}
        </button>
      </div>
      {allFailed ? (
        <ReadFailed error={totalsRead.error} busy={loading} onRetry={load} />
      ) : nothingYet ? (
        <ReadLoading />
      ) : (
        <>
          <ReadFailure read={totalsRead} />
          {cards.length > 0 && (
            <div className="ts-cards">
              {cards.map(([key, value, colour]) => (
                <div key={key} className="ts-card" data-testid="ts-total">
                  <div className="text-xs text-muted-foreground">{t(key)}</div>
                  <div className="text-xl font-semibold" style={{ color: colour }}>
                    {value}
                  </div>
                </div>
              ))}
            </div>
          )}
          <ReadFailure read={timeline} />
          {(timeline.data ?? []).length > 0 && <Timeline buckets={timeline.data!} />}
          <div className="ts-panels">
            <GroupPanel title={t("tokenStats.byEndpoint")} read={byEndpoint} kind="endpoint" />
            <GroupPanel title={t("tokenStats.byOperation")} read={byOperation} kind="operation" />
          </div>
          <ReadFailure read={sessionRead} />
          {sessions.length > 0 && (
            <section className="ts-card overflow-x-auto">
              <h3 className="ts-heading">{t("tokenStats.sessions")}</h3>
              <table className="ts-table">
                <thead>
                  <tr>
                    {["Session", "Input", "Output", "Total", "Reqs", "Cost", "Endpoints", "Last"].map((head) => (
                      <th key={head}>{head}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {sessions.map((row) => (
                    <tr key={row.session_id}>
                      <td>
                        <span className="ts-session-id">{row.session_id}</span>
                      </td>
                      <td>{formatTokens(row.total_input)}</td>
                      <td>{formatTokens(row.total_output)}</td>
                      <td className="font-semibold">{formatTokens(row.total_tokens)}</td>
                      <td>{row.request_count}</td>
                      <td className="text-[#f59e0b]">{formatCost(row.total_cost)}</td>
                      <td>{row.endpoints}</td>
                      <td>{formatBucketTime(row.last_call)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          )}
        </>
      )}
    </div>
  );
}

export default placeScoped(TokenStatsView);
