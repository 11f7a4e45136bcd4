// The timeline strip and the two group panels of the token statistics.
import { useTranslation } from "react-i18next";
import { ReadNotes } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { formatBucketTime, formatCost, formatTokens } from "./tokenFormat";
import type { Bucket, GroupRow } from "./tokenStatsApi";

const INPUT = "#3b82f6";
const OUTPUT = "#10b981";

export function Timeline({ buckets }: { buckets: Bucket[] }) {
  const { t } = useTranslation();
  const max = Math.max(1, ...buckets.map((b) => b.total_tokens ?? 0));
  return (
    <section className="ts-card">
      <h3 className="ts-heading">{t("tokenStats.timeline")}</h3>
      <div className="ts-strip">
        {buckets.map((bucket) => {
          const height = ((bucket.total_tokens ?? 0) / max) * 90;
          const input = Math.max(1, ((bucket.total_input ?? 0) / max) * 90);
          const output = Math.max(1, height - input);
          const tip = [
            formatBucketTime(bucket.time_bucket),
            `Input: ${formatTokens(bucket.total_input)}`,
            `Output: ${formatTokens(bucket.total_output)}`,
            `Total: ${formatTokens(bucket.total_tokens)}`,
          ].join("\n");
          return (
            <div key={bucket.time_bucket} className="ts-bar" title={tip} data-testid="ts-bar">
              <div style={{ height: output, background: OUTPUT }} />
              <div style={{ height: input, background: INPUT }} />
            </div>
          );
        })}
      </div>
      <div className="flex justify-between text-xs text-muted-foreground">
        <span>{formatBucketTime(buckets[0]?.time_bucket)}</span>
        <span className="flex gap-3">
          <span style={{ color: INPUT }}>■ Input</span>
          <span style={{ color: OUTPUT }}>■ Output</span>
        </span>
        <span>{formatBucketTime(buckets[buckets.length - 1]?.time_bucket)}</span>
      </div>
    </section>
  );
}

export function GroupPanel({ title, read, kind }: { title: string; read: Read<GroupRow[]>; kind: "endpoint" | "operation" }) {
  const { t } = useTranslation();
  const rows = read.data ?? [];
  const reference = Math.max(1, rows[0]?.total_tokens ?? 0);
  return (
    <section className="ts-card flex-1">
      <h3 className="ts-heading">{title}</h3>
      <ReadNotes read={read} loading={null} empty={<p className="text-sm text-muted-foreground">{t("tokenStats.noData")}</p>} />
      {rows.map((row, index) => (
        <div key={`${row.group_key}-${index}`} className="ts-group" data-testid={`${kind}-row`}>
          <div className="flex justify-between text-sm">
            <span className="truncate">{row.group_key || "(unknown)"}</span>
            {kind === "endpoint" ? (
              <span>
                {formatTokens(row.total_tokens)}
                {row.total_cost > 0 && <span className="ml-2 text-[#f59e0b]">{formatCost(row.total_cost)}</span>}
              </span>
            ) : (
              <span>
                {formatTokens(row.total_tokens)} · {row.request_count} reqs
              </span>
            )}
          </div>
          <div className="ts-track">
            <div
              style={{
                width: `${Math.min(100, ((row.total_tokens ?? 0) / reference) * 100)}%`,
                background: kind === "endpoint" ? "var(--brand)" : "#8b5cf6",
              }}
            />
          </div>
        </div>
      ))}
    </section>
  );
}
