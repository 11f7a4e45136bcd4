// The backend's event socket (/ws/events): one shared connection for every
// subscriber, with exponential reconnect.
import { z } from "zod";
import { getApiBase } from "./api";
import { getAccessToken, isAuthRequired, isTokenExpiringSoon, refreshAccessToken } from "./auth";
import { logger } from "./logger";

export interface WsEvent {
  event: string;
  data: unknown;
}

export type WsHandler = (event: WsEvent) => void;

/** A message of the socket; anything else on it is ignored. */
const wsEventShape = z.object({ event: z.string(), data: z.unknown() }) satisfies z.ZodType<WsEvent>;

export const WS_FIRST_DELAY_MS = 1000;
export const WS_MAX_DELAY_MS = 30_000;
export const WS_MAX_ATTEMPTS = 120;

const handlers = new Set<WsHandler>();
let socket: WebSocket | null = null;
let connecting = false;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let delay = WS_FIRST_DELAY_MS;
let attempts = 0;

export function buildWsUrl(base: string, token: string | null): string {
  const url = new URL(base || window.location.origin);
  const scheme = url.protocol === "https:" ? "wss:" : "ws:";
  const query = token ? `?token=${encodeURIComponent(token)}` : "";
  return `${scheme}//${url.host}/ws/events${query}`;
}

async function tokenForConnect(): Promise<string | null> {
  if (!isAuthRequired()) return null;
  const token = getAccessToken();
  if (!token || isTokenExpiringSoon(token, 60)) {
    return (await refreshAccessToken(getApiBase())) ?? getAccessToken();
  }
  return token;
}

function handleMessage(this: WebSocket, message: MessageEvent): void {
  let json: unknown;
  try {
    json = JSON.parse(String(message.data));
  } catch {
    return;
  }
  const parsed = wsEventShape.safeParse(json).data;
  if (!parsed) return;
  if (parsed.event === "ping") {
    this.send("ping");
    return;
  }
  for (const handler of [...handlers]) {
    try {
      handler(parsed);
    } catch (error) {
      logger.error("WS", "Event handler error", { error: String(error) });
    }
  }
}

function scheduleReconnect(): void {
  if (handlers.size === 0 || reconnectTimer) return;
  if (attempts >= WS_MAX_ATTEMPTS) {
    logger.warn("WS", `Gave up reconnecting after ${WS_MAX_ATTEMPTS} attempts`);
    return;
  }
  const wait = delay;
  delay = Math.min(delay * 2, WS_MAX_DELAY_MS);
  attempts++;
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    void connect();
  }, wait);
}

async function connect(): Promise<void> {
  if (socket || connecting || handlers.size === 0) return;
  connecting = true;
  let ws: WebSocket;
  try {
    const token = await tokenForConnect();
    ws = new WebSocket(buildWsUrl(getApiBase(), token));
  } catch {
    connecting = false;
    scheduleReconnect();
    return;
  }
  connecting = false;
  if (handlers.size === 0) {
    ws.close();
    return;
  }
  socket = ws;
  ws.onopen = () => {
    delay = WS_FIRST_DELAY_MS;
    attempts = 0;
  };
  ws.onmessage = handleMessage;
  ws.onerror = () => ws.close();
  ws.onclose = () => {
    if (socket !== ws) return; // closed on purpose
    socket = null;
    scheduleReconnect();
  };
}

function closeSocket(): void {
  if (reconnectTimer) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  const current = socket;
  socket = null;
  current?.close();
}

/** Subscribes to backend events; the returned function unsubscribes (closing the socket with the last one). */
export function onWsEvent(handler: WsHandler): () => void {
  handlers.add(handler);
  void connect();
  return () => {
    handlers.delete(handler);
    if (handlers.size === 0) closeSocket();
  };
}

export function reconnectWsNow(): void {
  delay = WS_FIRST_DELAY_MS;
  attempts = 0;
  closeSocket();
  void connect();
}

export function disconnectWs(): void {
  closeSocket();
}

export function isWsConnected(): boolean {
  return socket?.readyState === WebSocket.OPEN;
}
