// Search results of the skills marketplace and how they are matched to installed skills.
import { z } from "zod";
import { decodeAnswer } from "../../api/decode";
import { answerList, maybe, scalarText } from "../../api/shapes";
import { folderName, type InstalledSkill } from "./skillModel";

export interface MarketSkill {
  id: string;
  skillId: string;
  name: string;
  /** What install sends: "<source>@<skillId>", or the skillId alone. */
  url: string;
  installs?: number;
  installed: boolean;
}

const marketRowShape = z.object({
  id: scalarText(),
  skillId: scalarText().optional(),
  name: scalarText(),
  source: scalarText(),
  installs: maybe.number,
});

/** A search answer: one without its list is a failed search; a count that is not a number is not shown. */
const marketAnswerShape = z.object({ skills: answerList(marketRowShape) });

export function isInstalledAs(skillId: string, url: string, installed: InstalledSkill[]): boolean {
  return installed.some((skill) =>
    skill.sourceUrl ? skill.sourceUrl === url : skill.name === skillId || folderName(skill.path) === skillId,
  );
}

/** The results of a search answer; an answer of another shape throws. */
export function marketSkillsFromAnswer(answer: unknown, installed: InstalledSkill[]): MarketSkill[] {
  return decodeAnswer("skills search", marketAnswerShape, answer).skills.map((item) => {
    const skillId = item.skillId ?? item.name;
    const url = item.source ? `${item.source}@${skillId}` : skillId;
    return { id: item.id, skillId, name: item.name, url, installs: item.installs, installed: isInstalledAs(skillId, url, installed) };
  });
}

export function installKey(skill: MarketSkill): string {
  return skill.url || skill.id || skill.name;
}

/** Results an uninstalled skill leaves: those with its id (or name), or its install source. */
export function markUninstalled(results: MarketSkill[], skillId: string, sourceUrl: string | null): MarketSkill[] {
  return results.map((result) =>
    (result.skillId || result.name) === skillId || (sourceUrl !== null && result.url === sourceUrl)
      ? { ...result, installed: false }
      : result,
  );
}

export function isAlreadyInstalledError(message: string): boolean {
  return message.includes("该技能已安装") || message.toLowerCase().includes("already installed");
}
