// The identity files as the backend lists them, and the editor's counting rules.
import { z } from "zod";
import { answerList, flagField, optNumber } from "../../api/shapes";

export interface IdentityFile {
  name: string;
  exists: boolean;
  restricted: boolean;
  is_runtime: boolean;
  budget_tokens?: number;
}

export const MEMORY_FILE = "MEMORY.md";
export const MEMORY_CHAR_LIMIT = 1500;

const identityFileShape = z.object({
  name: z.string(),
  exists: flagField(true),
  restricted: flagField(),
  is_runtime: flagField(),
  budget_tokens: optNumber,
}) satisfies z.ZodType<IdentityFile>;

/** The file list answer; rows without a name are left out. */
export const identityFilesShape = z.object({ files: answerList(identityFileShape) });

const WARNINGS: Record<string, string> = {
  "SOUL.md": "identity.soulWarning",
  "AGENT.md": "identity.agentWarning",
  "USER.md": "identity.userWarning",
  "MEMORY.md": "identity.memoryWarning",
  "POLICIES.yaml": "identity.policiesYamlWarning",
  "prompts/policies.md": "identity.policiesMdWarning",
};

export function warningKey(name: string): string | null {
  return WARNINGS[name] ?? (name.startsWith("runtime/") ? "identity.runtimeWarning" : null);
}

/** The compiled files that a source file becomes. */
export const COMPILED_FILES: Record<string, string[]> = {
  "AGENT.md": ["runtime/agent.core.md", "runtime/agent.tooling.md"],
  "USER.md": ["runtime/user.summary.md"],
};

export function displayName(name: string): string {
  if (name.startsWith("runtime/")) return name.slice("runtime/".length);
  if (name.startsWith("personas/")) return `👤 ${name.slice("personas/".length)}`;
  return name;
}

/** Rough token count: CJK ideographs at 1.5 characters a token, everything else at 4. */
export function estimateTokens(text: string): number {
  const cjk = (text.match(/[\u4e00-\u9fff]/g) ?? []).length;
  return Math.round(cjk / 1.5 + (text.length - cjk) / 4);
}

/** Lines present on one side only; a moved line counts on neither. */
export function changedLines(baseline: string, edited: string): { added: number; removed: number } {
  const before = baseline.split("\n");
  const after = edited.split("\n");
  const beforeSet = new Set(before);
  const afterSet = new Set(after);
  return {
    added: after.filter((line) => !beforeSet.has(line)).length,
    removed: before.filter((line) => !afterSet.has(line)).length,
  };
}
