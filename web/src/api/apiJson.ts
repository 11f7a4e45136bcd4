// Backend GETs read as a JSON object, checked where they enter (see api/decode).
import { getJson as getDecoded } from "../api/decode";
import { anyObject } from "../api/shapes";

/** A GET with its own time-out (ended sooner by `signal`) whose answer must be a JSON object (a list, null or text fails it). */
export function getJson(url: string, timeoutMs = 10_000, signal?: AbortSignal): Promise<Record<string, unknown>> {
  return getDecoded(url, anyObject, timeoutMs, signal);
}
