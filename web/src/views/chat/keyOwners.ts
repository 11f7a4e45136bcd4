// Which server the chat kept in this browser belongs to. Every server has keys of its own; the
// plain keys hold what was kept before servers were told apart, and they belong to the server the
// page was used with then: the desktop's remembered remote address, the mobile shell's active
// server, else the page's own backend. That owner is decided once and recorded, so a later
// connection or disconnection never hands them to another server.
import { getActiveServer, IS_DESKTOP, IS_MOBILE_APP, IS_WEB, localBackendUrl, rememberedRemoteAddress } from "../../platform";
import { readText, writeText } from "./storage";

/** The page's own backend: the desktop's local one, or the server that serves the browser build. */
export const LOCAL_SERVER = "local";

const OWNER_KEY = "zelmorvin_chat_plain_keys_owner";
/** The desktop page's fixed address of its own backend. */
const LOCAL_BACKEND = "http://127.0.0.1:18900";

function originOf(base: string): string {
  try {
    return new URL(base || window.location.href, window.location.href).origin;
  } catch {
    return base;
  }
}

/** The server an address names: `LOCAL_SERVER` for the page's own backend, else the address's origin. */
export function serverOf(apiBaseUrl: string): string {
  const origin = originOf(apiBaseUrl);
  const own = [LOCAL_BACKEND, ...(IS_DESKTOP ? [localBackendUrl()] : []), ...(IS_WEB ? [window.location.origin] : [])];
  return own.some((address) => originOf(address) === origin) ? LOCAL_SERVER : origin;
}

/**
 * The server the plain keys belong to, recorded the first time it is known; null while the mobile
 * shell has no active server to give them to.
 */
export function plainKeysOwner(): string | null {
  const recorded = readText(OWNER_KEY);
  if (recorded) return recorded;
  const usedWith = IS_DESKTOP ? rememberedRemoteAddress() : IS_MOBILE_APP ? (getActiveServer()?.url ?? null) : null;
  if (IS_MOBILE_APP && !usedWith) return null;
  const owner = usedWith ? serverOf(usedWith) : LOCAL_SERVER;
  writeText(OWNER_KEY, owner);
  return owner;
}
