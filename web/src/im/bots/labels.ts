// Display labels of bot types and agent profiles.
import type { TFunction } from "i18next";
import { BOT_TYPE_LABELS, isBotType, makeBotName, type AgentProfile } from "./botTypes";

/** A label that is a text key is translated; any other text is shown as written. */
export function labelText(t: TFunction, label: string): string {
  return t(label, { defaultValue: label });
}

export function typeLabel(t: TFunction, type: string): string {
  return isBotType(type) ? t(BOT_TYPE_LABELS[type]) : type;
}

export function agentLabel(t: TFunction, profileId: string, profiles: AgentProfile[]): string {
  if (profileId === "default") return t("im.botAgentDefault");
  return profiles.find((profile) => profile.id === profileId)?.name || profileId;
}

/** Name generator bound to the current agent choice. */
export function botNamer(t: TFunction, profileId: string, profiles: AgentProfile[]) {
  return (type: string) => makeBotName(typeLabel(t, type), agentLabel(t, profileId, profiles));
}
