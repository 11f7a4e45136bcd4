// Secondary windows: a desktop window with its own web view, or a browser popup.
import { IS_DESKTOP, IS_MOBILE_APP } from "./mode";

export interface PopupOptions {
  width?: number;
  height?: number;
  title?: string;
}

function browserPopup(url: string, label: string, width: number, height: number, centred: boolean): void {
  if (!centred) {
    window.open(url, label, `width=${width},height=${height}`);
    return;
  }
  const left = Math.max(0, Math.round((window.screen.width - width) / 2));
  const top = Math.max(0, Math.round((window.screen.height - height) / 2));
  window.open(url, label, `width=${width},height=${height},left=${left},top=${top},resizable=yes`);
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
