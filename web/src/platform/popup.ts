// Secondary windows: a desktop window with its own web view, or a browser popup,
// and the message by which such a window steers the main window to a route.
import { z } from "zod";
import { listen } from "./ipc";
import { IS_DESKTOP, IS_MOBILE_APP, IS_WEB } from "./mode";

export const NAVIGATE_MESSAGE = "zelmorvin-navigate";
export const ORG_EDITOR_POPUP_LABEL = "org-editor-popup";
const MAIN_WINDOW_LABEL = "main";

/** The browser popups this page opened: the only other windows whose messages it takes. */
const openedPopups = new Set<unknown>();

/**
 * Whether this page runs in the organisation editor's own window: in the desktop shell the window
 * the shell labelled so (not the route: the main window reloaded at the editor's route stays the
 * main window), in the browser a popup of that name opened by our page.
 */
export const IN_ORG_EDITOR_POPUP = IS_DESKTOP
  ? window.__ZV_SHELL__?.windowLabel === ORG_EDITOR_POPUP_LABEL
  : IS_WEB && window.name === ORG_EDITOR_POPUP_LABEL && window.opener !== null;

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

/**
 * Asks the main window to show a route, or a view without one (`hash` empty); from the organisation
 * editor's window only (false elsewhere).
 */
export async function steerMainWindow(hash: string, view?: string): Promise<boolean> {
  if (!IN_ORG_EDITOR_POPUP) return false;
  const message = view ? { type: NAVIGATE_MESSAGE, hash, view } : { type: NAVIGATE_MESSAGE, hash };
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

export interface NavigateRequest {
  hash: string;
  /** A view without a route, named when `hash` is empty. */
  view?: string;
}

const navigateShape = z.object({
  type: z.literal(NAVIGATE_MESSAGE),
  hash: z.string(),
  view: z.string().optional().catch(undefined),
});

function navigateRequest(data: unknown): NavigateRequest | null {
  const message = navigateShape.safeParse(data).data;
  if (!message) return null;
  return message.view === undefined ? { hash: message.hash } : { hash: message.hash, view: message.view };
}

/**
 * The main window's side: navigate requests from our own windows only. In the browser a window
 * message on our origin from this page or a popup it opened; in the desktop shell the event,
 * which only our own pages can send.
 */
export function onNavigateRequest(handler: (request: NavigateRequest) => void): () => void {
  const onMessage = (event: MessageEvent) => {
    if (event.origin !== window.location.origin) return;
    if (event.source !== window && !openedPopups.has(event.source)) return;
    const request = navigateRequest(event.data);
    if (request) handler(request);
  };
  window.addEventListener("message", onMessage);
  // the request is checked by navigateRequest, as the window messages are
  const stopListening = listen(NAVIGATE_MESSAGE, z.unknown(), (event) => {
    const request = navigateRequest(event.payload);
    if (request) handler(request);
  });
  return () => {
    window.removeEventListener("message", onMessage);
    void stopListening.then((stop) => stop());
  };
}
