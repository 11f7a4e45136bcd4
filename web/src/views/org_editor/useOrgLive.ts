// Live mode of the editor: its own event socket, the statistics poll, the history, line flashes and counts.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { decodeOrNull, fetchJson } from "../../api/decode";
import { anyObject, answerList } from "../../api/shapes";
import { errorText, logger } from "../../platform";
import {
  FEED_ONLY_EVENTS,
  FLASH_EVENTS,
  FLASH_KEEP_NEWER_MS,
  FLASH_MS,
  HISTORY_TYPES,
  MAX_LIVE_EVENTS,
  editorSocketUrl,
  joiningEdge,
  runtimeOverlay,
  type LiveEvent,
  type OrgStats,
} from "./liveModel";
import { pollLoop } from "../../ui/pollLoop";
import { orgApi } from "./orgApi";
import { taskText } from "./orgShapes";
import { isRunningStatus, type NodeLive, type OrgCanvasEdge, type OrgRecord } from "./orgModel";

const STATS_POLL_MS = 8000;
const historyShape = answerList(
  z.object({ event_type: z.string(), data: anyObject.catch({}).default({}), timestamp: z.unknown().optional() }),
);
const SOCKET = "org editor socket";
const socketMessageShape = z.object({ event: z.string(), data: anyObject.catch({}).default({}) });
const nodeStatusShape = z.object({
  node_id: z.union([z.string().min(1), z.number()]).transform(String),
  status: z.string(),
  // a task that is not text is left as it was
  current_task: taskText,
});

interface Inputs {
  apiBaseUrl: string;
  org: OrgRecord | null;
  live: boolean;
  edges: OrgCanvasEdge[];
  patchOrg: (patch: Partial<OrgRecord>) => void;
  onBlackboardUpdate: () => void;
}

type LearntNodes = Record<string, NodeLive>;
const NOTHING_LEARNT: LearntNodes = {};

export function useOrgLive({ apiBaseUrl, org, live, edges, patchOrg, onBlackboardUpdate }: Inputs) {
  const [stats, setStats] = useState<OrgStats | null>(null);
  // what live mode learnt of the nodes of one organisation: shown over their records, never
  // part of them, so it is no edit and never saved
  const [learnt, setLearnt] = useState<{ orgId: string | null; nodes: LearntNodes }>({ orgId: null, nodes: NOTHING_LEARNT });
  const learn = useCallback(
    (forOrg: string, change: (nodes: LearntNodes) => LearntNodes) =>
      setLearnt((before) => ({ orgId: forOrg, nodes: change(before.orgId === forOrg ? before.nodes : NOTHING_LEARNT) })),
    [],
  );
  const [events, setEvents] = useState<LiveEvent[]>([]);
  const [flashes, setFlashes] = useState<Record<string, { color: string; at: number }>>({});
  const [counts, setCounts] = useState<Record<string, number>>({});
  const latest = useRef({ org, edges, patchOrg, onBlackboardUpdate });
  latest.current = { org, edges, patchOrg, onBlackboardUpdate };
  const orgId = org?.id ?? null;

  const addEvent = (event: string, data: Record<string, unknown>) =>
    setEvents((list) => [{ event, data, at: Date.now() }, ...list].slice(0, MAX_LIVE_EVENTS));

  const flash = useCallback((a: string, b: string, color: string) => {
    const edge = joiningEdge(latest.current.edges, a, b);
    if (!edge) return;
    const at = Date.now();
    setFlashes((current) => ({ ...current, [edge.id]: { color, at } }));
    setCounts((current) => ({ ...current, [edge.id]: (current[edge.id] ?? 0) + 1 }));
    setTimeout(() => {
      setFlashes((current) => {
        const record = current[edge.id];
        if (!record || Date.now() - record.at < FLASH_KEEP_NEWER_MS) return current;
        const next = { ...current };
        delete next[edge.id];
        return next;
      });
    }, FLASH_MS);
  }, []);

  const onMessage = useCallback(
    (raw: string) => {
      let parsed: unknown;
      try {
        parsed = JSON.parse(raw);
      } catch {
        return;
      }
      const message = decodeOrNull(SOCKET, socketMessageShape, parsed);
      const current = latest.current.org;
      if (!message || !current || message.data.org_id !== current.id) return;
      const { event, data } = message;
      if (!isRunningStatus(current.status)) latest.current.patchOrg({ status: "active" });
      if (event === "org:node_status") {
        const update = decodeOrNull(event, nodeStatusShape, data);
        if (!update) return;
        learn(current.id, (nodes) => ({
          ...nodes,
          [update.node_id]: {
            ...nodes[update.node_id],
            status: update.status,
            ...(update.current_task !== undefined ? { current_task: update.current_task } : {}),
          },
        }));
        if (update.status === "busy" || update.status === "error") addEvent(event, data);
      } else if (FLASH_EVENTS[event]) {
        const [from, to, color] = FLASH_EVENTS[event];
        addEvent(event, data);
        flash(String(data[from]), String(data[to]), color);
      } else if (event === "org:blackboard_update") {
        addEvent(event, data);
        latest.current.onBlackboardUpdate();
      } else if (FEED_ONLY_EVENTS.has(event)) {
        addEvent(event, data);
      }
    },
    [flash, learn],
  );

  // the editor's own socket: open while live with an organisation, not reopened after a drop
  useEffect(() => {
    if (!live || !orgId) return;
    let socket: WebSocket;
    try {
      socket = new WebSocket(editorSocketUrl(apiBaseUrl));
    } catch (error) {
      logger.warn("OrgLive", `socket failed: ${errorText(error)}`);
      return;
    }
    socket.onmessage = (event) => onMessage(String(event.data));
    return () => socket.close();
  }, [apiBaseUrl, live, orgId, onMessage]);

  // history of the last organisation events, when live mode starts or an organisation loads while live
  useEffect(() => {
    if (!live || !orgId) return;
    let current = true;
    fetchJson(`${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}/events?limit=50`, historyShape)
      .then((answer) => {
        if (!current) return;
        const kept = answer.filter((entry) => HISTORY_TYPES.has(entry.event_type));
        if (kept.length === 0) return;
        setEvents(
          kept.map((entry) => ({ event: entry.event_type, data: entry.data, at: Date.parse(String(entry.timestamp)) || Date.now() })),
        );
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [apiBaseUrl, live, orgId]);

  // statistics at once and 8 s after each read ended; the overlay is rebuilt from each full answer.
  // Another organisation or server, or leaving live mode, aborts the read still out.
  useEffect(() => {
    if (!live || !orgId) {
      setStats(null);
      return;
    }
    return pollLoop(async (signal) => {
      try {
        const answer = await orgApi(apiBaseUrl).stats(orgId, signal);
        if (signal.aborted) return;
        setStats(answer);
        const overlay = runtimeOverlay(answer);
        if (overlay) {
          learn(orgId, (nodes) => {
            const next: LearntNodes = {};
            for (const [id, { _runtime: _, ...rest }] of Object.entries(nodes)) next[id] = rest;
            for (const [id, runtime] of overlay) next[id] = { ...next[id], _runtime: runtime };
            return next;
          });
        }
      } catch {
        // the last figures stay
      }
    }, STATS_POLL_MS);
  }, [apiBaseUrl, live, orgId, learn]);

  /** What a reset clears; flashes and counts stay. */
  const clearRuntime = useCallback(() => {
    setEvents([]);
    setStats(null);
  }, []);

  const nodeLive = learnt.orgId === orgId ? learnt.nodes : NOTHING_LEARNT;
  return { stats, events, flashes, counts, nodeLive, clearRuntime, onMessage };
}
