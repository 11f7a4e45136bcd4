// Which server the chat kept in this browser belongs to. Every server has keys of its own; the
// plain keys hold what was kept before servers were told apart, and they belong to the server the
// page was used with then: the desktop's remembered remote address, the mobile shell's active
// server, else the page's own backend. A page that kept a remote server's chat under that
// server's own keys already kept its own backend's under the plain keys. The owner is decided
// once per run and recorded; while a full store refuses the record, it may be decided otherwise
// at the next start, so until it is recorded nothing under the plain keys is removed by a sync.
import { getActiveServer, IS_DESKTOP, IS_MOBILE_APP, IS_WEB, localBackendUrl, rememberedRemoteAddress } from "../../platform";
import { KEYS, readText, storedKeys, writeText } from "./storage";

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

export interface PlainKeysOwner {
  server: string;
  /** Stored, so every later start gives them to the same server. */
  recorded: boolean;
}

// decided once for the page's run: a later connection or disconnection never hands them over
let decided: string | null = null;

/** The servers whose chat is kept under keys of their own. */
function serversWithOwnKeys(): string[] {
  const prefix = `${KEYS.conversations}@`;
  return storedKeys()
    .filter((key) => key.startsWith(prefix))
    .map((key) => key.slice(prefix.length));
}

function decide(): string | null {
  if (!IS_MOBILE_APP) {
    const own = serversWithOwnKeys();
    // remote servers with keys of their own, and none for the page's own backend: it kept the plain keys
    if (own.length > 0 && !own.includes(LOCAL_SERVER)) return LOCAL_SERVER;
  }
  const usedWith = IS_DESKTOP ? rememberedRemoteAddress() : IS_MOBILE_APP ? (getActiveServer()?.url ?? null) : null;
  if (IS_MOBILE_APP && !usedWith) return null;
  return usedWith ? serverOf(usedWith) : LOCAL_SERVER;
}

/**
 * The server the plain keys belong to, and whether that is recorded (it is tried again at every
 * call until it is); null while the mobile shell has no active server to give them to.
 */
export function plainKeysOwner(): PlainKeysOwner | null {
  const recorded = readText(OWNER_KEY);
  if (recorded) return { server: recorded, recorded: true };
  decided ??= decide();
  if (decided === null) return null;
  return { server: decided, recorded: writeText(OWNER_KEY, decided) };
}
