// The mobile shell's list of backend servers, kept in localStorage.
import { z } from "zod";

export interface ServerRecord {
  id: string;
  name: string;
  url: string;
  addedAt: number;
  lastConnectedAt?: number;
}

const SERVERS_KEY = "zelmorvin_servers";
const ACTIVE_KEY = "zelmorvin_active_server";

/** A random UUID; randomUUID exists only in secure contexts, which a LAN http page is not. */
function newId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function normalizeServerUrl(raw: string): string {
  let url = raw.trim();
  if (!url) return "";
  if (!/^https?:\/\//i.test(url)) url = "http://" + url;
  return url.replace(/\/+$/, "");
}

const serverShape = z.object({
  id: z.string(),
  name: z.string().catch(""),
  url: z.string(),
  addedAt: z.number().catch(0),
  lastConnectedAt: z.number().optional().catch(undefined),
}) satisfies z.ZodType<ServerRecord>;
/** The stored list: entries that are not servers are left out. */
const serversShape = z
  .array(z.unknown())
  .transform((rows) =>
    rows.flatMap((row) => {
      const server = serverShape.safeParse(row).data;
      return server ? [server] : [];
    }),
  );

export function getServers(): ServerRecord[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(SERVERS_KEY) ?? "[]");
    return serversShape.safeParse(parsed).data ?? [];
  } catch {
    return [];
  }
}

function saveServers(servers: ServerRecord[]): void {
  localStorage.setItem(SERVERS_KEY, JSON.stringify(servers));
}

export function getActiveServerId(): string | null {
  return localStorage.getItem(ACTIVE_KEY);
}

export function getActiveServer(): ServerRecord | null {
  const id = getActiveServerId();
  return getServers().find((server) => server.id === id) ?? null;
}

export function setActiveServer(id: string): void {
  const servers = getServers();
  const server = servers.find((entry) => entry.id === id);
  if (server) {
    server.lastConnectedAt = Date.now();
    saveServers(servers);
  }
  localStorage.setItem(ACTIVE_KEY, id);
}

export function addServer(name: string, url: string): ServerRecord {
  const normalized = normalizeServerUrl(url);
  const record: ServerRecord = {
    id: newId(),
    name: name.trim() || normalized,
    url: normalized,
    addedAt: Date.now(),
  };
  saveServers([...getServers(), record]);
  setActiveServer(record.id);
  return getActiveServer() ?? record;
}

export function updateServer(id: string, changes: { name?: string; url?: string }): void {
  const servers = getServers();
  const server = servers.find((entry) => entry.id === id);
  if (!server) return;
  if (changes.name !== undefined) server.name = changes.name;
  if (changes.url !== undefined) server.url = normalizeServerUrl(changes.url);
  saveServers(servers);
}

export function removeServer(id: string): void {
  const remaining = getServers().filter((server) => server.id !== id);
  saveServers(remaining);
  if (getActiveServerId() !== id) return;
  if (remaining.length > 0) localStorage.setItem(ACTIVE_KEY, remaining[0].id);
  else localStorage.removeItem(ACTIVE_KEY);
}
