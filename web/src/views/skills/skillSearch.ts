// Searching the public skills search service: through the desktop shell's relay, the
// backend, or the page's own fetch, the first that answers.
import { z } from "zod";
import { invokeDecoded, parseJsonText } from "../../api/decode";
import { apiFetch, IS_DESKTOP } from "../../platform";
import { timeLimit } from "../../platform/timeLimit";
import { backendUp, type SkillSource } from "./skillApi";

/** The public skills search service (also the home page of its credit line). */
export const SKILL_SEARCH_SERVICE = "https://skills.sh";

const SEARCH_TIMEOUT_MS = 10_000;

export const searchQuery = (text: string) => text.trim() || "agent";

async function askBackend(src: SkillSource, query: string): Promise<unknown> {
  const url = `${src.apiBaseUrl}/api/skills/marketplace?q=${encodeURIComponent(query)}`;
  const response = await apiFetch(url, { signal: timeLimit(SEARCH_TIMEOUT_MS) });
  return response.json();
}

async function askServiceDirectly(query: string): Promise<unknown> {
  const response = await fetch(`${SKILL_SEARCH_SERVICE}/api/search?q=${encodeURIComponent(query)}`, {
    signal: timeLimit(SEARCH_TIMEOUT_MS),
  });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

/** The search answer (an object with a `skills` array); only the last way's failure is thrown. */
export async function searchSkills(src: SkillSource, query: string): Promise<unknown> {
  if (src.dataMode !== "remote" && IS_DESKTOP) {
    try {
      const url = `${SKILL_SEARCH_SERVICE}/api/search?q=${encodeURIComponent(query)}`;
      return parseJsonText("http_get_json", await invokeDecoded("http_get_json", { url }, z.string()));
    } catch {
      // the backend or the page itself may still reach the service
    }
  }
  if (backendUp(src)) {
    try {
      return await askBackend(src, query);
    } catch {
      // fall through to the service itself
    }
  }
  return askServiceDirectly(query);
}
