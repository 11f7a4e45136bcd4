// The backend calls of the memory view.
import { apiFetch } from "../../platform";

type Answer = Record<string, unknown>;

async function call(url: string, init: RequestInit = {}): Promise<Answer> {
  const body = (await (await apiFetch(url, init)).json().catch(() => ({}))) as unknown;
  return typeof body === "object" && body !== null ? (body as Answer) : {};
}

const timeout = (ms: number) => AbortSignal.timeout(ms);

export const memoryApi = (base: string) => ({
  list: (search: string, type: string) => {
    const query = new URLSearchParams();
    if (search) query.set("search", search);
    if (type) query.set("type", type);
    const text = query.toString();
    return call(`${base}/api/memories${text ? `?${text}` : ""}`);
  },
  stats: () => call(`${base}/api/memories/stats`),
  remove: (id: string) => call(`${base}/api/memories/${encodeURIComponent(id)}`, { method: "DELETE" }),
  removeMany: (ids: string[]) =>
    call(`${base}/api/memories/batch-delete`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ids }),
    }),
  edit: (id: string, content: string, importance_score: number) =>
    call(`${base}/api/memories/${encodeURIComponent(id)}`, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ content, importance_score }),
    }),
  startReview: () => call(`${base}/api/memories/review`, { method: "POST" }),
  reviewStatus: (ms: number) => call(`${base}/api/memories/review/status`, { signal: timeout(ms) }),
  cancelReview: () => call(`${base}/api/memories/review/cancel`, { method: "POST", signal: timeout(5000) }),
});
