// Records of the chat: conversations, messages and what a streamed reply is built from.

export type ChatRole = "user" | "assistant" | "system";
export type ConversationStatus = "running" | "completed" | "error" | "idle";

export interface ChatConversation {
  id: string;
  title: string;
  lastMessage: string;
  timestamp: number;
  messageCount: number;
  agentProfileId?: string;
  endpointId?: string;
  status?: ConversationStatus;
  pinned?: boolean;
  titleGenerated?: boolean;
}

export type AttachmentType = "image" | "video" | "voice" | "document" | "file";

export interface ChatAttachment {
  type: AttachmentType;
  name: string;
  size?: number;
  mimeType: string;
  previewUrl?: string;
  url?: string;
}

export type ChainEntry =
  | { kind: "thinking"; content: string }
  | { kind: "text"; content: string }
  | {
      kind: "tool_start";
      toolId: string;
      tool: string;
      args: unknown;
      description: string;
      status: "running" | "done" | "error";
    }
  | { kind: "tool_end"; toolId: string; tool: string; result: unknown; status: "done" | "error" }
  | { kind: "compressed"; beforeTokens: number; afterTokens: number };

export interface GroupToolCall {
  toolId: string;
  tool: string;
  args: unknown;
  status: "running" | "done" | "error";
  description: string;
  result?: unknown;
}

export interface ThinkingGroup {
  iteration: number;
  entries: ChainEntry[];
  toolCalls: GroupToolCall[];
  hasThinking: boolean;
  durationMs?: number;
  collapsed: boolean;
}

export interface ToolCallRecord {
  tool: string;
  args: unknown;
  id?: string;
  status: "running" | "done";
  result?: unknown;
}

export interface TodoStep {
  id?: string;
  description?: string;
  status?: string;
  result?: unknown;
}

export interface TodoPlan {
  taskSummary?: unknown;
  status?: string;
  steps?: TodoStep[];
}

export interface AskOption {
  id: string;
  label: string;
}

export interface AskQuestion {
  id: string;
  prompt: string;
  options?: AskOption[];
  allow_multiple?: boolean;
}

export interface AskUserPrompt {
  question: string;
  options?: AskOption[];
  questions?: AskQuestion[];
  answered?: boolean;
  answer?: string;
}

export interface ChatArtifact {
  artifact_type: string;
  file_url: string;
  path?: string;
  name?: string;
  caption?: string;
  size?: number;
}

export interface ChatMessage {
  id: string;
  role: ChatRole;
  content: string;
  timestamp: number;
  streaming?: boolean;
  attachments?: ChatAttachment[];
  thinking?: string | null;
  thinkingChain?: ThinkingGroup[] | null;
  toolCalls?: ToolCallRecord[] | null;
  todo?: TodoPlan | null;
  askUser?: AskUserPrompt | null;
  artifacts?: ChatArtifact[] | null;
  agentName?: string;
}

export interface SubAgentChip {
  agentId: string;
  status: "delegating" | "done" | "error";
  reason?: string;
  startTime: number;
}

export interface SubTaskStatus {
  agent_id: string;
  name?: string;
  icon?: string;
  status: string;
  iteration?: number;
  elapsed_s?: number;
  tools_total?: number;
  tools_executed?: string[];
}

export interface QueuedMessage {
  id: string;
  text: string;
  timestamp: number;
  convId: string;
}

export interface SecurityRequest {
  tool: string;
  args: Record<string, unknown>;
  reason: string;
  riskLevel: string;
  needsSandbox: boolean;
  toolId: string;
}

export type ChatMode = "agent" | "plan" | "ask";
export type ThinkingMode = "auto" | "on" | "off";
export type ThinkingDepth = "low" | "medium" | "high";

export interface ChainSummaryItem {
  iteration?: number;
  thinking_preview?: string;
  thinking_duration_ms?: number;
  tools?: { name: string; input_preview?: string; result_preview?: string }[];
  context_compressed?: { before_tokens: number; after_tokens: number };
}

const FINISHED_PLAN = new Set(["completed", "failed", "cancelled"]);
export function isPlanUnfinished(plan: TodoPlan | null | undefined): plan is TodoPlan {
  return !!plan && !FINISHED_PLAN.has(plan.status ?? "");
}

const FINISHED_TASK = new Set(["completed", "error", "timeout", "cancelled"]);
export function isTaskFinished(task: SubTaskStatus): boolean {
  return FINISHED_TASK.has(task.status);
}
