// The backend calls of the memory view.
import { z } from "zod";
import { fetchJson, getJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { optText } from "../../api/shapes";
import { graphShape, type GraphData } from "./graphModel";
import { memoryListShape, memoryStatsShape, reviewStatusShape } from "./memoryModel";
import { timeLimit } from "../../platform/timeLimit";

export const memoryApi = (base: string) => ({
  list: (search: string, type: string) => {
    const query = new URLSearchParams();
    if (search) query.set("search", search);
    if (type) query.set("type", type);
    const text = query.toString();
    return fetchJson(`${base}/api/memories${text ? `?${text}` : ""}`, memoryListShape);
  },
  stats: () => fetchJson(`${base}/api/memories/stats`, memoryStatsShape),
  remove: (id: string) => sendWrite(`${base}/api/memories/${encodeURIComponent(id)}`, { method: "DELETE" }),
  removeMany: (ids: string[]) => sendWrite(`${base}/api/memories/batch-delete`, { body: { ids } }),
  edit: (id: string, content: string, importance_score: number) =>
    sendWrite(`${base}/api/memories/${encodeURIComponent(id)}`, { method: "PUT", body: { content, importance_score } }),
  startReview: () => sendWriteDecoded(`${base}/api/memories/review`, z.object({ status: optText })),
  reviewStatus: (ms: number, signal?: AbortSignal) =>
    getJson(`${base}/api/memories/review/status`, reviewStatusShape, ms, signal),
  cancelReview: () => sendWrite(`${base}/api/memories/review/cancel`, { signal: timeLimit(5000) }),
});

// The relational graph is read once per backend address for the life of the page: leaving the
// graph or the view and coming back shows it again without another request. A failed read is
// not kept, so the next visit asks again.
const graphs = new Map<string, Promise<GraphData>>();

export function loadMemoryGraph(base: string): Promise<GraphData> {
  let graph = graphs.get(base);
  if (!graph) {
    graph = fetchJson(`${base}/api/memories/graph?limit=500`, graphShape, { signal: timeLimit(10_000) });
    graphs.set(base, graph);
    graph.catch(() => graphs.delete(base));
  }
  return graph;
}

/** Forgets the graphs read so far (tests start from a fresh page). */
export function forgetMemoryGraphs(): void {
  graphs.clear();
}
