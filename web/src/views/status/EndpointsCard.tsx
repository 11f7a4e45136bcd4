// The configured endpoints with their health and the on-demand checks.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, X } from "lucide-react";
import { copyText, toastError, toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { timeLimit } from "../../platform/timeLimit";
import { sendWriteDecoded } from "../../api/backendWrite";
import { anyObject } from "../../api/shapes";
import { healthFromResults, healthRows, type EndpointHealth, type EndpointSummaryItem } from "../../api/statusData";
import { ReadFailed, readCount } from "../../ui/ReadState";
import { Dot } from "./Dot";
import { endpointRowState } from "./rowState";

export interface EndpointsCardProps {
  items: EndpointSummaryItem[];
  /** Why the endpoints could not be read at the last refresh; `onRetry` refreshes again. */
  failure: { error: unknown } | null;
  onRetry: () => void;
  health: Record<string, EndpointHealth>;
  setHealth: (update: (previous: Record<string, EndpointHealth>) => Record<string, EndpointHealth>) => void;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  busy: boolean;
}

async function postCheck(base: string, body: Record<string, unknown>): Promise<unknown> {
  const answer = await sendWriteDecoded(`${base}/api/health/check`, anyObject, { body, signal: timeLimit(60_000) });
  return answer.results;
}

export function EndpointsCard({ items, failure, onRetry, health, setHealth, shouldUseHttpApi, httpApiBase, busy }: EndpointsCardProps) {
  const { t } = useTranslation();
  const [checking, setChecking] = useState<string | null>(null);

  const check = async (name: string | null) => {
    if (!shouldUseHttpApi) {
      toastError(t("status.needServiceRunning"));
      return;
    }
    setChecking(name ?? "all");
    try {
      const results = await postCheck(httpApiBase, name ? { endpoint_name: name } : {});
      if (name) {
        const first = healthRows(results)[0];
        if (first) setHealth((previous) => ({ ...previous, [first.name ?? name]: first.health }));
      } else {
        setHealth(() => healthFromResults(results));
      }
    } catch (error) {
      toastRequestFailure(t("status.checkFailed"), error, t);
    } finally {
      setChecking(null);
    }
  };

  const copyError = async (error: string) => {
    if (await copyText(error)) toastSuccess(t("version.copied"));
  };
  const disabled = checking !== null || busy;

  return (
    <div className="card flex flex-col gap-2" data-testid="endpoints-card">
      <div className="flex items-center justify-between gap-2">
        <h3 className="font-semibold">
          {t("status.llmEndpoints")}
          {readCount({ data: items, failed: failure !== null }, items.length)}
        </h3>
        <button type="button" className="btn-secondary" disabled={disabled} onClick={() => void check(null)}>
          {checking === "all" ? (
            <>
              <span className="spinner" /> {t("status.checking")}
            </>
          ) : (
            t("status.checkAll")
          )}
        </button>
      </div>
      {failure && <ReadFailed error={failure.error} onRetry={onRetry} />}
      {items.length === 0 ? (
        !failure && <p className="text-muted-foreground">{t("status.noEndpoints")}</p>
      ) : (
        <div style={{ overflowX: "auto" }}>
          <table className="w-full text-sm">
            <thead>
              <tr className="text-muted-foreground text-left">
                <th>{t("status.endpoint")}</th>
                <th>{t("status.model")}</th>
                <th>Key</th>
                <th>{t("sidebar.status")}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {items.map((item) => {
                const row = endpointRowState(item, health[item.name]);
                return (
                  <tr key={item.name} data-testid={`endpoint-${item.name}`} style={{ opacity: item.enabled ? 1 : 0.45 }}>
                    <td>
                      {item.name}
                      {!item.enabled && <span className="topbar-chip ml-1 text-xs">{t("llm.disabled")}</span>}
                    </td>
                    <td className="font-mono text-xs">{item.model}</td>
                    <td>
                      {item.keyPresent === null ? (
                        <span role="img" aria-label={t("status.keyUnknown")} title={t("status.keyUnknown")}>
                          ?
                        </span>
                      ) : item.keyPresent ? (
                        <Check size={14} aria-label="✓" />
                      ) : (
                        <X size={14} aria-label="✗" />
                      )}
                    </td>
                    <td>
                      <span className="flex items-center gap-1">
                        <Dot state={row.dot} />
                        {row.error ? (
                          <button
                            type="button"
                            className="btn-link text-xs"
                            title={`${t("status.clickToCopy")}: ${row.error}`}
                            onClick={() => void copyError(row.error!)}
                          >
                            {row.text}
                          </button>
                        ) : (
                          <span className="text-xs">{row.keyMissing ? t("status.keyMissing") : row.text}</span>
                        )}
                      </span>
                    </td>
                    <td>
                      <button type="button" className="btn-secondary text-xs" disabled={disabled} onClick={() => void check(item.name)}>
                        {checking === item.name ? <span className="spinner" /> : t("status.check")}
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
          {items.some((item) => item.keyPresent === null) && (
            <p className="text-muted-foreground text-xs" role="status">
              {t("status.keyStatusUnread")}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
