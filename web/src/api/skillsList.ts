// The installed skills as the tools step shows them, loaded once when the step is
// first shown: from the backend while its API is usable, else from the bridge.
import { useEffect, useRef, useState } from "react";
import {
  apiFetch,
  errorText,
  invoke,
  IS_DESKTOP,
  logger,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../platform";

export interface SkillRecord {
  skill_id: string;
  name: string;
  description: string;
  system: boolean;
  enabled: boolean | null;
  tool_name: string | null;
  category: string | null;
  path: string | null;
}

export interface SkillCounts {
  count: number;
  systemCount: number;
  externalCount: number;
}

const textOr = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

export function normalizeSkill(raw: Record<string, unknown>): SkillRecord {
  const name = textOr(raw.name, "");
  return {
    skill_id: textOr(raw.skill_id, "") || name,
    name,
    description: textOr(raw.description, ""),
    system: raw.system === true,
    enabled: typeof raw.enabled === "boolean" ? raw.enabled : null,
    tool_name: textOrNull(raw.tool_name),
    category: textOrNull(raw.category),
    path: textOrNull(raw.path),
  };
}

export function countSkills(skills: SkillRecord[]): SkillCounts {
  const systemCount = skills.filter((skill) => skill.system).length;
  return { count: skills.length, systemCount, externalCount: skills.length - systemCount };
}

/** The selection shown until the user touches it: system skills on, others as listed, else on. */
export function defaultSelection(skills: SkillRecord[]): Record<string, boolean> {
  return Object.fromEntries(skills.map((skill) => [skill.skill_id, skill.system || skill.enabled !== false]));
}

export interface SkillsSource {
  shown: boolean;
  currentWorkspaceId: string | null;
  dataMode: "local" | "remote";
  /** The backend package answered its version at start-up. */
  backendInstalled: boolean;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  venvDir: string;
}

function skillsOf(value: unknown): Record<string, unknown>[] {
  const list = (value as { skills?: unknown } | null)?.skills;
  return Array.isArray(list) ? list.filter((item) => typeof item === "object" && item !== null) : [];
}

async function loadSkills(source: SkillsSource): Promise<SkillRecord[]> {
  let raw: Record<string, unknown>[] = [];
  if (source.shouldUseHttpApi) {
    const response = await apiFetch(`${source.httpApiBase}/api/skills`, { signal: AbortSignal.timeout(15_000) });
    raw = skillsOf(await response.json());
  }
  if (!source.shouldUseHttpApi && raw.length === 0 && source.currentWorkspaceId && IS_DESKTOP) {
    try {
      const text = await invoke<string>("zelmorvin_list_skills", { venvDir: source.venvDir, workspaceId: source.currentWorkspaceId });
      raw = skillsOf(JSON.parse(text));
    } catch (error) {
      logger.warn("Config", "zelmorvin_list_skills failed", { error: String(error) });
    }
  }
  return raw.map(normalizeSkill);
}

export function useSkillsList(source: SkillsSource): { skills: SkillRecord[] | null; counts: SkillCounts | null } {
  const [skills, setSkills] = useState<SkillRecord[] | null>(null);
  const started = useRef(false);
  const workspaceAvailable = Boolean(source.currentWorkspaceId) || source.dataMode === "remote";
  const packageThere = source.backendInstalled || source.dataMode === "remote";
  const sourceRef = useRef(source);
  sourceRef.current = source;

  useEffect(() => {
    if (!source.shown || !workspaceAvailable || !packageThere || started.current) return;
    started.current = true;
    const toastId = toastLoading("读取 skills...");
    loadSkills(sourceRef.current)
      .then((list) => {
        setSkills(list);
        toastSuccess("已刷新 skills 列表");
      })
      .catch((error: unknown) => {
        started.current = false;
        toastError(errorText(error));
      })
      .finally(() => toastDismiss(toastId));
  }, [source.shown, workspaceAvailable, packageThere]);

  return { skills, counts: skills ? countSkills(skills) : null };
}
