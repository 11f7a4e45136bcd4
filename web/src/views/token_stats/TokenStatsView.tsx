// The token statistics view: totals, a timeline, the split by endpoint and operation, and the top sessions.
import { BarChart3 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { ServiceOffline } from "../../ui/ServiceOffline";
import "../../ui/viewKit.css";
import { GroupPanel, Timeline } from "./TokenCharts";
import { formatBucketTime, formatCost, formatTokens } from "./tokenFormat";
import { loadStats, PERIODS, type Period, type TokenStats } from "./tokenStatsApi";
import "./tokenStats.css";

const EMPTY: TokenStats = { totals: null, byEndpoint: [], byOperation: [], timeline: [], sessions: [], allFailed: false };

export default function TokenStatsView({ serviceRunning, apiBaseUrl }: ViewProps) {
  const { t } = useTranslation();
  // "" is the page's own origin (the browser build)
  const base = apiBaseUrl;
  const [period, setPeriod] = useState<Period>("1d");
  const [stats, setStats] = useState<TokenStats>(EMPTY);
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);

  const load = useCallback(async () => {
    const ticket = ++latest.current;
    setLoading(true);
    setFailed(false);
    const result = await loadStats(base, period);
    if (ticket !== latest.current) return;
    setStats(result);
    setFailed(result.allFailed);
    setLoading(false);
  }, [base, period]);

  // While the service runs: a load for every period and base not loaded yet, including the view's
  // first one when it opened with the service down, and again after a load where everything failed.
  const failedRef = useRef(failed);
  failedRef.current = failed;
  const loadedWith = useRef<typeof load | null>(null);
  useEffect(() => {
    if (!serviceRunning) return;
    if (loadedWith.current === load && !failedRef.current) return;
    loadedWith.current = load;
    void load();
  }, [serviceRunning, load]);

  if (!serviceRunning) {
    return <ServiceOffline icon={<BarChart3 size={56} />} title={t("tokenStats.title")} line={t("tokenStats.serviceNotRunning")} />;
  }

  const totals = stats.totals;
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
      {!failed && (
        <>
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
          {stats.timeline.length > 0 && <Timeline buckets={stats.timeline} />}
          <div className="ts-panels">
            <GroupPanel title={t("tokenStats.byEndpoint")} rows={stats.byEndpoint} kind="endpoint" />
            <GroupPanel title={t("tokenStats.byOperation")} rows={stats.byOperation} kind="operation" />
          </div>
          {stats.sessions.length > 0 && (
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
                  {stats.sessions.map((row) => (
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
