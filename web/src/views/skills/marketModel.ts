// Search results of the skills marketplace and how they are matched to installed skills.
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

const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export function isInstalledAs(skillId: string, url: string, installed: InstalledSkill[]): boolean {
  return installed.some((skill) =>
    skill.sourceUrl ? skill.sourceUrl === url : skill.name === skillId || folderName(skill.path) === skillId,
  );
}

export function marketSkillsFromAnswer(answer: unknown, installed: InstalledSkill[]): MarketSkill[] {
  const list = (answer as { skills?: unknown } | null)?.skills;
  if (!Array.isArray(list)) return [];
  return list
    .filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null)
    .map((item) => {
      const skillId = text(item.skillId ?? item.name);
      const source = text(item.source);
      const url = source ? `${source}@${skillId}` : skillId;
      return {
        id: text(item.id),
        skillId,
        name: text(item.name),
        url,
        installs: typeof item.installs === "number" ? item.installs : undefined,
        installed: isInstalledAs(skillId, url, installed),
      };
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
