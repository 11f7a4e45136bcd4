// The installed skills as the tools step shows them, loaded once when the step is
// first shown: from the backend while its API is usable, else from the bridge.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { decodeAnswer, fetchJson, invokeDecoded, parseJsonText } from "./decode";
import { answerList, flagField, optFlag, textField } from "./shapes";
import {
  errorText,
  IS_DESKTOP,
  logger,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../platform";
import { failureHintKey } from "../ui/ReadState";
import { useReadAgainOnReturn } from "../ui/backendReturns";
import { timeLimit } from "../platform/timeLimit";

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

const textOrNull = z
  .string()
  .nullish()
  .transform((value) => value ?? null);

const skillRecordShape = z
  .object({
    skill_id: textField(),
    name: textField(),
    description: textField(),
    system: flagField(),
    enabled: optFlag.transform((value) => value ?? null),
    tool_name: textOrNull,
    category: textOrNull,
    path: textOrNull,
  })
  .transform((raw): SkillRecord => ({ ...raw, skill_id: raw.skill_id || raw.name }));

/** A skill list answer (backend or bridge); one without its list is a failed read, not "no skills". */
export const skillRecordsShape = z.object({ skills: answerList(skillRecordShape) });

const LIST_SKILLS = "zelmorvin_list_skills";

/** The bridge's skill list: a command that answers the list as JSON text. */
export async function bridgeSkills(venvDir: string, workspaceId: string): Promise<SkillRecord[]> {
  const output = await invokeDecoded("zelmorvin_list_skills", { venvDir, workspaceId }, z.string());
  return decodeAnswer(LIST_SKILLS, skillRecordsShape, parseJsonText(LIST_SKILLS, output)).skills;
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

async function loadSkills(source: SkillsSource): Promise<SkillRecord[]> {
  let skills: SkillRecord[] = [];
  if (source.shouldUseHttpApi) {
    const url = `${source.httpApiBase}/api/skills`;
    skills = (await fetchJson(url, skillRecordsShape, { signal: timeLimit(15_000) })).skills;
  }
  // a bridge run that fails is a failed read like the backend's, not a workspace without skills
  if (!source.shouldUseHttpApi && skills.length === 0 && source.currentWorkspaceId && IS_DESKTOP) {
    skills = await bridgeSkills(source.venvDir, source.currentWorkspaceId);
  }
  return skills;
}

export function useSkillsList(source: SkillsSource): { skills: SkillRecord[] | null; counts: SkillCounts | null } {
  const { t } = useTranslation();
  const tRef = useRef(t);
  tRef.current = t;
  const [skills, setSkills] = useState<SkillRecord[] | null>(null);
  const started = useRef(false);
  const workspaceAvailable = Boolean(source.currentWorkspaceId) || source.dataMode === "remote";
  const packageThere = source.backendInstalled || source.dataMode === "remote";
  const sourceRef = useRef(source);
  sourceRef.current = source;

  const [failed, setFailed] = useState(false);
  const load = useCallback(() => {
    started.current = true;
    const translate = tRef.current;
    const toastId = toastLoading(translate("config.toolsSkillsLoading"));
    loadSkills(sourceRef.current)
      .then((list) => {
        setSkills(list);
        setFailed(false);
        toastSuccess(translate("config.toolsSkillsLoaded"));
      })
      .catch((error: unknown) => {
        started.current = false;
        setFailed(true);
        // the user reads what went wrong in their language; the detail is for the log
        logger.warn("Config", "skills list unread", { error: errorText(error) });
        toastError(translate("config.toolsSkillsLoadFailed"), { description: translate(failureHintKey(error)) });
      })
      .finally(() => toastDismiss(toastId));
  }, []);
  useEffect(() => {
    if (source.shown && workspaceAvailable && packageThere && !started.current) load();
  }, [source.shown, workspaceAvailable, packageThere, load]);
  // a list that could not be read is read again when the backend comes back
  useReadAgainOnReturn(failed && source.shown, load);

  return { skills, counts: skills ? countSkills(skills) : null };
}
