// The agent's safety policy records as the backend sends and receives them.

export const ZONES = ["workspace", "controlled", "protected", "forbidden"] as const;
export type Zone = (typeof ZONES)[number];
export type Zones = Record<Zone, string[]>;

export const ZONE_COLOURS: Record<Zone, string> = {
  workspace: "#22c55e",
  controlled: "#3b82f6",
  protected: "#f59e0b",
  forbidden: "#ef4444",
};

export interface Commands {
  custom_critical: string[];
  custom_high: string[];
  excluded_patterns: string[];
  blocked_commands: string[];
}

export interface Sandbox {
  enabled: boolean;
  backend: string;
  sandbox_risk_levels: string[];
  exempt_commands: string[];
}

export interface AuditEntry {
  decision: string;
  tool: string;
  reason: string;
  ts: number;
}

export interface Checkpoint {
  checkpoint_id: string;
  tool_name: string;
  file_count: number;
  timestamp: number;
}

export const SANDBOX_BACKENDS: Array<[string, string]> = [
  ["auto", "Auto"],
  ["low_integrity", "Low Integrity (Windows)"],
  ["bubblewrap", "Bubblewrap (Linux)"],
  ["seatbelt", "Seatbelt (macOS)"],
  ["docker", "Docker"],
  ["none", "None (Disabled)"],
];

export const DEFAULT_ZONES: Zones = { workspace: [], controlled: [], protected: [], forbidden: [] };
export const DEFAULT_COMMANDS: Commands = { custom_critical: [], custom_high: [], excluded_patterns: [], blocked_commands: [] };
export const DEFAULT_SANDBOX: Sandbox = { enabled: true, backend: "auto", sandbox_risk_levels: ["HIGH"], exempt_commands: [] };

/** The list with the trimmed text added, or unchanged when the text is blank or already there. */
export function withAdded(list: string[], text: string): string[] {
  const value = text.trim();
  return value && !list.includes(value) ? [...list, value] : list;
}

/** `record` with the text typed into each list's field (`typed`, by `prefix.key`) added to that list. */
export function withTyped<T extends object>(record: T, typed: Record<string, string>, prefix: string): T {
  const result: Record<string, unknown> = { ...(record as Record<string, unknown>) };
  for (const [key, value] of Object.entries(record)) {
    const text = typed[`${prefix}.${key}`];
    if (Array.isArray(value) && text) result[key] = withAdded(value as string[], text);
  }
  return result as T;
}
