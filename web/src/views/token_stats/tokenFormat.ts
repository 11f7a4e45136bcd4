// Number and time formats of the token statistics.

export function formatTokens(value: number | undefined): string {
  const n = value ?? 0;
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1000) return `${(n / 1000).toFixed(1)}K`;
  return String(n);
}

export function formatCost(value: number | undefined | null): string {
  if (!value) return "-";
  if (value >= 1) return `¥${value.toFixed(2)}`;
  if (value >= 0.01) return `¥${value.toFixed(4)}`;
  return `¥${value.toFixed(6)}`;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** Backend bucket times are UTC without a zone; shown in local time. Short texts (a bare date) stay as they are. */
export function formatBucketTime(text: string | undefined): string {
  if (!text || text.length <= 10) return text ?? "";
  const date = new Date(`${text.replace(" ", "T")}Z`);
  if (Number.isNaN(date.getTime())) return text;
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
