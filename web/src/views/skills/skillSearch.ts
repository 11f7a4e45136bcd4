// Searching the public skills search service: through the desktop shell's relay, the
// backend, or the page's own fetch, the first that answers.
import { z } from "zod";
import { fetchJson, invokeDecoded, parseJsonText, readJson, refuseFailedRead } from "../../api/decode";
import { HttpStatusError, IS_DESKTOP } from "../../platform";
import { timeLimit } from "../../platform/timeLimit";
import { backendUp, type SkillSource } from "./skillApi";

/** The public skills search service (also the home page of its credit line). */
export const SKILL_SEARCH_SERVICE = "https://skills.sh";

const SEARCH_TIMEOUT_MS = 10_000;

export const searchQuery = (text: string) => text.trim() || "agent";

async function askBackend(src: SkillSource, query: string): Promise<unknown> {
  const answer = await fetchJson(`${src.apiBaseUrl}/api/skills/marketplace?q=${encodeURIComponent(query)}`, z.unknown(), {
    signal: timeLimit(SEARCH_TIMEOUT_MS),
  });
  refuseFailedRead(answer);
  return answer;
}

/** The service's own answer; an error status, or an answer that says it failed, is its refusal in its words. */
async function askServiceDirectly(query: string): Promise<unknown> {
  const response = await fetch(`${SKILL_SEARCH_SERVICE}/api/search?q=${encodeURIComponent(query)}`, {
    signal: timeLimit(SEARCH_TIMEOUT_MS),
  });
  if (!response.ok) throw new HttpStatusError(response.status, await response.text().catch(() => ""), response.statusText);
  const answer = await readJson("/api/search", response);
  refuseFailedRead(answer);
  return answer;
}

/** The search answer (an object with a `skills` array); a way that fails or refuses gives way to the next, and only the last one's failure is thrown. */
export async function searchSkills(src: SkillSource, query: string): Promise<unknown> {
  if (src.dataMode !== "remote" && IS_DESKTOP) {
    try {
      const url = `${SKILL_SEARCH_SERVICE}/api/search?q=${encodeURIComponent(query)}`;
      const answer = parseJsonText("http_get_json", await invokeDecoded("http_get_json", { url }, z.string()));
      refuseFailedRead(answer);
      return answer;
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
