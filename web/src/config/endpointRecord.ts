// Rules for an endpoint record the page writes.
import { CAPABILITIES } from "../api/endpointFile";

/** Only http:// and https:// addresses are accepted as an API base URL. */
export function isHttpBaseUrl(url: string): boolean {
  return /^https?:\/\//i.test(url.trim());
}

/** Known capabilities in their usual order; never empty ("text" when nothing else). */
export function normalizeCapabilities(chosen: Iterable<string>): string[] {
  const set = new Set(chosen);
  const list = CAPABILITIES.filter((capability) => set.has(capability));
  return list.length > 0 ? list : ["text"];
}

/** DashScope needs thinking switched on per request for models that think. */
export function extraParamsFor(provider: string, capabilities: readonly string[]): Record<string, unknown> | undefined {
  return provider === "dashscope" && capabilities.includes("thinking") ? { enable_thinking: true } : undefined;
}
