// Secondary windows: a desktop window with its own web view, or a browser popup,
// and the message by which such a window steers the main window to a route.
import { listen } from "./ipc";
import { IS_DESKTOP, IS_MOBILE_APP, IS_WEB } from "./mode";

export const NAVIGATE_MESSAGE = "zelmorvin-navigate";
export const ORG_EDITOR_POPUP_LABEL = "org-editor-popup";
const MAIN_WINDOW_LABEL = "main";

/** The browser popups this page opened: the only other windows whose messages it takes. */
const openedPopups = new Set<unknown>();

/** The query that marks the organisation editor's own window in its address. */
export const ORG_EDITOR_WINDOW_QUERY = `window=${ORG_EDITOR_POPUP_LABEL}`;

/** The address of the organisation editor's own window, from the page's address. */
export function orgEditorWindowUrl(href: string): string {
  return `${href.split("#")[0].split("?")[0]}?${ORG_EDITOR_WINDOW_QUERY}#/org-editor`;
}

/**
 * Whether this page runs in the organisation editor's own window: in the desktop shell the
 * window opened at the editor's address (its query, not the route alone: the main window
 * reloaded at the editor's route is still the main window), in the browser a popup of that
 * name opened by our page.
 */
export const IN_ORG_EDITOR_POPUP =
  (IS_DESKTOP && window.location.search === `?${ORG_EDITOR_WINDOW_QUERY}` && window.location.hash === "#/org-editor") ||
  (IS_WEB && window.name === ORG_EDITOR_POPUP_LABEL && window.opener !== null);

export interface PopupOptions {
  width?: number;
  height?: number;
  title?: string;
}

function browserPopup(url: string, label: string, width: number, height: number, centred: boolean): void {
  const left = Math.max(0, Math.round((window.screen.width - width) / 2));
  const top = Math.max(0, Math.round((window.screen.height - height) / 2));
  const features = centred ? `width=${width},height=${height},left=${left},top=${top},resizable=yes` : `width=${width},height=${height}`;
  const opened = window.open(url, label, features);
  if (opened) openedPopups.add(opened);
}

export function canOpenPopupWindow(): boolean {
  return !IS_MOBILE_APP;
}

export async function openPopupWindow(url: string, label: string, options: PopupOptions = {}): Promise<void> {
  const width = options.width ?? 1200;
  const height = options.height ?? 800;
  if (IS_MOBILE_APP) return;
  if (!IS_DESKTOP) {
    browserPopup(url, label, width, height, true);
    return;
  }
  let windows: typeof import("./shell/window");
  let webviews: typeof import("./shell/webview");
  try {
    [windows, webviews] = await Promise.all([import("./shell/window"), import("./shell/webview")]);
  } catch (error) {
    console.warn("[openPopupWindow] window API unavailable, using a browser popup:", error);
    browserPopup(url, label, width, height, false);
    return;
  }
  const existing = await windows.getAllWindows().catch(() => [] as string[]);
  if (existing.includes(label)) {
    await windows.setFocus(label).catch(() => undefined);
    return;
  }
  try {
    await webviews.createWebviewWindow(label, {
      url,
      title: options.title ?? label,
      width,
      height,
      center: true,
      decorations: true,
      resizable: true,
    });
  } catch (error) {
    console.error(`[openPopupWindow] failed to create "${label}":`, error);
  }
}

/** Asks the main window to show a route; from the organisation editor's window only (false elsewhere). */
export async function steerMainWindow(hash: string): Promise<boolean> {
  if (!IN_ORG_EDITOR_POPUP) return false;
  const message = { type: NAVIGATE_MESSAGE, hash };
  if (IS_DESKTOP) {
    const [events, windows] = await Promise.all([import("./shell/event"), import("./shell/window")]);
    await events.emitTo(MAIN_WINDOW_LABEL, NAVIGATE_MESSAGE, message);
    await windows.setFocus(MAIN_WINDOW_LABEL).catch(() => undefined);
    return true;
  }
  const opener = window.opener as Window | null;
  if (!opener) return false;
  opener.postMessage(message, window.location.origin);
  opener.focus();
  return true;
}

function navigateHash(data: unknown): string | null {
  const message = data as { type?: unknown; hash?: unknown } | null;
  return message && message.type === NAVIGATE_MESSAGE && typeof message.hash === "string" ? message.hash : null;
}

/**
 * The main window's side: navigate requests from our own windows only. In the browser a window
 * message on our origin from this page or a popup it opened; in the desktop shell the event,
 * which only our own pages can send.
 */
export function onNavigateRequest(handler: (hash: string) => void): () => void {
  const onMessage = (event: MessageEvent) => {
    if (event.origin !== window.location.origin) return;
    if (event.source !== window && !openedPopups.has(event.source)) return;
    const hash = navigateHash(event.data);
    if (hash !== null) handler(hash);
  };
  window.addEventListener("message", onMessage);
  const stopListening = listen(NAVIGATE_MESSAGE, (event) => {
    const hash = navigateHash(event.payload);
    if (hash !== null) handler(hash);
  });
  return () => {
    window.removeEventListener("message", onMessage);
    void stopListening.then((stop) => stop());
  };
}
