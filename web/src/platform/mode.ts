// Run-mode detection. This is the only place that decides which shell the page
// runs in; everything else reads the flags below.

export interface ShellGlobal {
  version: string;
  platform: string;
  /** The label of the window this page runs in ("main", or a secondary window's). */
  windowLabel?: string;
  [key: string]: unknown;
}

export interface MobileShellGlobal {
  /** "android" or "ios" when the mobile shell says so. */
  platform?: string;
  /** Opens the system share sheet with one text file; rejects with "cancelled" when the user backs out. */
  shareFile?: (name: string, content: string) => Promise<void>;
}

declare global {
  interface Window {
    __ZV_SHELL__?: ShellGlobal;
    __ZV_MOBILE__?: MobileShellGlobal;
  }
}

/** Name of the desktop shell, as written into logs. */
export const DESKTOP_SHELL_NAME = "velsario-shell";
/** Name of the mobile shell, as written into log exports. */
export const MOBILE_SHELL_NAME = "velsario-mobile";

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "::1", "[::1]"]);
const MOBILE_UA = /Mobile|Android|iPhone|iPod|Opera Mini|IEMobile/i;

export function detectDesktop(win: Window): boolean {
  return typeof win.__ZV_SHELL__ === "object" && win.__ZV_SHELL__ !== null;
}

export function detectMobileApp(win: Window): boolean {
  return !detectDesktop(win) && typeof win.__ZV_MOBILE__ === "object" && win.__ZV_MOBILE__ !== null;
}

export function detectMobileBrowser(userAgent: string, maxTouchPoints: number): boolean {
  return MOBILE_UA.test(userAgent) || (userAgent.includes("Macintosh") && maxTouchPoints > 1);
}

export function isLoopbackHost(hostname: string): boolean {
  return LOOPBACK_HOSTS.has(hostname);
}

function detectLocalWeb(win: Window): boolean {
  try {
    return isLoopbackHost(win.location.hostname);
  } catch {
    return false;
  }
}

export const IS_DESKTOP: boolean = detectDesktop(window);
export const IS_MOBILE_APP: boolean = detectMobileApp(window);
export const IS_WEB: boolean = !IS_DESKTOP && !IS_MOBILE_APP;
export const IS_MOBILE_BROWSER: boolean =
  IS_WEB && detectMobileBrowser(navigator.userAgent, navigator.maxTouchPoints ?? 0);
export const IS_LOCAL_WEB: boolean = IS_WEB && detectLocalWeb(window);
