// MCP servers as the backend lists them, and the add form's text rules: arguments,
// environment lines and validation.
import { z } from "zod";
import { answerList, flagField, shownList, numberField, optFlag, optText, textField } from "../../api/shapes";
export type McpTransport = "stdio" | "streamable_http" | "sse";

export interface McpTool {
  name: string;
  description: string;
}

export interface McpServer {
  name: string;
  transport: McpTransport;
  source: string;
  description: string;
  connected: boolean;
  tool_count: number;
  catalog_tool_count: number;
  removable: boolean;
  url: string;
  command: string;
  tools: McpTool[];
  has_instructions: boolean;
}

const toolShape = z.object({ name: textField(), description: textField() }) satisfies z.ZodType<McpTool>;

const serverShape = z.object({
  name: textField(),
  transport: optText.transform((transport): McpTransport =>
    transport === "streamable_http" || transport === "sse" ? transport : "stdio",
  ),
  source: textField(),
  description: textField(),
  connected: flagField(),
  tool_count: numberField(),
  catalog_tool_count: numberField(),
  removable: flagField(),
  url: textField(),
  command: textField(),
  tools: shownList(toolShape),
  has_instructions: flagField(),
}) satisfies z.ZodType<McpServer>;

/** The server list; rows that are not servers are left out. */
export const mcpServersShape = z.object({ servers: answerList(serverShape), mcp_enabled: optFlag });

/** What connect, delete and add answer; `connect_result` only comes with an add. */
/** An action's answer; its `error` and `message` are read for words only (see reasonInAnswer), whatever they hold. */
export const mcpActionShape = z.object({
  status: optText,
  // an answer that says it succeeded in another way (see saysSucceeded)
  ok: z.unknown().optional(),
  success: z.unknown().optional(),
  error: z.unknown().optional(),
  message: z.unknown().optional(),
  connect_result: z
    .object({ connected: optFlag, tool_count: numberField(), error: z.unknown().optional() })
    .nullish()
    .transform((result) => result ?? undefined),
});

export const mcpInstructionsShape = z.object({ instructions: optText });

export const TRANSPORT_LABELS: Record<McpTransport, string> = { stdio: "stdio", streamable_http: "HTTP", sse: "SSE" };

/**
 * The argument text as a list: one argument per line when it has line breaks (quotes
 * kept), else split on blanks with single or double quotes grouping (quotes removed).
 */
export function splitMcpArgs(input: string): string[] {
  const trimmed = input.trim();
  if (!trimmed) return [];
  if (trimmed.includes("\n")) {
    return trimmed
      .split("\n")
      .map((line) => line.trim())
      .filter(Boolean);
  }
  const args: string[] = [];
  let current = "";
  let quote: string | null = null;
  for (const ch of trimmed) {
    if (quote) {
      if (ch === quote) quote = null;
      else current += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
    } else if (ch === " " || ch === "\t") {
      if (current) args.push(current);
      current = "";
    } else {
      current += ch;
    }
  }
  if (current) args.push(current);
  return args;
}

/** KEY=VALUE lines as an object; lines without a key before "=" are dropped, the last wins. */
export function parseEnvLines(input: string): Record<string, string> {
  const env: Record<string, string> = {};
  for (const line of input.trim().split("\n")) {
    const at = line.indexOf("=");
    if (at < 1) continue;
    const key = line.slice(0, at).trim();
    if (key) env[key] = line.slice(at + 1).trim();
  }
  return env;
}

export interface McpServerDraft {
  name: string;
  transport: McpTransport;
  command: string;
  args: string;
  env: string;
  url: string;
  description: string;
  auto_connect: boolean;
}

export const EMPTY_DRAFT: McpServerDraft = {
  name: "",
  transport: "stdio",
  command: "",
  args: "",
  env: "",
  url: "",
  description: "",
  auto_connect: false,
};

/** The first problem of the draft as [language-pack key, values], or null. */
export function validateDraft(draft: McpServerDraft): [string, Record<string, string>?] | null {
  const name = draft.name.trim();
  if (!name) return ["mcp.nameRequired"];
  if (!/^[A-Za-z0-9_-]+$/.test(name)) return ["mcp.nameInvalid"];
  if (draft.transport === "stdio" && !draft.command.trim()) return ["mcp.commandRequired"];
  if (draft.transport !== "stdio" && !draft.url.trim()) {
    return ["mcp.urlRequired", { transport: draft.transport === "sse" ? "SSE" : "HTTP" }];
  }
  return null;
}

export function addServerBody(draft: McpServerDraft) {
  return {
    name: draft.name.trim(),
    transport: draft.transport,
    command: draft.command.trim(),
    args: splitMcpArgs(draft.args),
    env: parseEnvLines(draft.env),
    url: draft.url.trim(),
    description: draft.description.trim(),
    auto_connect: draft.auto_connect,
  };
}
