// Page-wide toasts, in the current theme, one above another at the window's bottom right: in a strip
// the page leaves free while they show, so they never lie over a control, and which never takes
// more than half of the window: as many show at once as fit there, each at most four lines.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { Toaster, toast } from "sonner";
import { i18n } from "../i18n";
import { copyText } from "./clipboard";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

/**
 * What a toast shows: its text, or the default words for anything else (a message read from
 * outside may be a number or an object, which the toaster could not draw).
 */
function shownText(text: unknown): string {
  return typeof text === "string" && text.trim() ? text : i18n.t("shell.toastDefault");
}

/** A description under a toast's title, with an action that copies both; none for an empty one. */
function described(shown: string, description: unknown) {
  if (typeof description !== "string" || !description) return {};
  return {
    description,
    // the title and the description share the four lines a toast has
    className: "toast-described",
    action: { label: i18n.t("common.copy"), onClick: () => void copyText(`${shown}\n${description}`) },
  };
}

/** Success toast; 4 s unless a longer stay is asked for (for instance with an action or a description). */
export function toastSuccess(
  text: string,
  options: { action?: ToastAction; duration?: number; description?: string } = {},
): string | number {
  const shown = shownText(text);
  return toast.success(shown, {
    duration: options.duration ?? 4000,
    ...described(shown, options.description),
    ...(options.action ? { action: options.action } : {}),
  });
}

export function toastError(text: string, options: { description?: string; duration?: number } = {}): string | number {
  const shown = shownText(text);
  return toast.error(shown, {
    duration: options.duration ?? 8000,
    action: { label: i18n.t("common.copy"), onClick: () => void copyText(shown) },
    ...described(shown, options.description),
  });
}

/** Plain notice, neither success nor failure; 4 s unless a longer stay is asked for. */
export function toastInfo(text: string, options: { duration?: number } = {}): string | number {
  return toast.info(shownText(text), { duration: options.duration ?? 4000 });
}

export function toastLoading(text: string): string | number {
  return toast.loading(shownText(text), { duration: Infinity });
}

export function toastDismiss(id?: string | number): void {
  toast.dismiss(id);
}

function currentTheme(): "light" | "dark" {
  return document.documentElement.getAttribute("data-theme") === "dark" ? "dark" : "light";
}

/**
 * How high the strip at the window's bottom is that the toasts stand in, published on the root while
 * any shows: the page's frame, and every fixed part of the page within it, ends above it.
 */
export const TOAST_SPACE_VAR = "--toast-space";
/** The toasts' distance from the window's bottom edge, and between two of them. */
const TOAST_EDGE_PX = 16;
const TOAST_GAP_PX = 8;
/** The most a toast stands, its text cut at four lines (frame.css): what the count shown is judged by. */
const TOAST_MOST_PX = 120;
const MOST_SHOWN = 3;

/** How many toasts show at once in a window `height` px high: their strip takes at most half of it (the rest wait). */
export function toastsShown(height: number): number {
  const fit = Math.floor((height / 2 - TOAST_EDGE_PX) / (TOAST_MOST_PX + TOAST_GAP_PX));
  return Math.min(MOST_SHOWN, Math.max(1, fit));
}

/** The count of toasts shown at once, following the window's height. */
function useToastsShown(): number {
  const [shown, setShown] = useState(() => toastsShown(window.innerHeight));
  useEffect(() => {
    const follow = () => setShown(toastsShown(window.innerHeight));
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, []);
  return shown;
}

/**
 * The height the toasts in `host` take from the window's bottom, in px; 0 with none. Each stands
 * at its offset from the edge (the heights and gaps of those below it), as high as it was measured;
 * one on its way out keeps its place until it is gone.
 */
export function toastStripHeight(host: ParentNode): number {
  let top = 0;
  for (const toast of host.querySelectorAll<HTMLElement>("[data-sonner-toast]")) {
    if (toast.dataset.visible === "false") continue;
    const offset = parseFloat(toast.style.getPropertyValue("--offset")) || 0;
    const height = parseFloat(toast.style.getPropertyValue("--initial-height")) || toast.offsetHeight;
    top = Math.max(top, offset + height);
  }
  return top > 0 ? Math.ceil(top) + TOAST_EDGE_PX + TOAST_GAP_PX : 0;
}

/** The strip the toasts take now, in px (for what places itself in the window, as the context menu). */
export function toastSpace(): number {
  return parseFloat(document.documentElement.style.getPropertyValue(TOAST_SPACE_VAR)) || 0;
}

/** Publishes the strip of the toasts in `host` whenever a toast comes, goes or is measured. */
function usePublishedToastSpace(host: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const element = host.current;
    if (!element) return;
    const root = document.documentElement.style;
    const publish = () => {
      const space = toastStripHeight(element);
      if (space > 0) root.setProperty(TOAST_SPACE_VAR, `${space}px`);
      else root.removeProperty(TOAST_SPACE_VAR);
    };
    publish();
    const observer = new MutationObserver(publish);
    observer.observe(element, { subtree: true, childList: true, attributes: true, attributeFilter: ["style", "data-visible"] });
    return () => {
      observer.disconnect();
      root.removeProperty(TOAST_SPACE_VAR);
    };
  }, [host]);
}

/** The toast host; mounted once next to the application, outside the page's frame. */
export function PageToaster() {
  const [theme, setTheme] = useState(currentTheme);
  const host = useRef<HTMLDivElement>(null);
  usePublishedToastSpace(host);
  const shown = useToastsShown();
  useEffect(() => {
    const observer = new MutationObserver(() => setTheme(currentTheme()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={host} className="toast-host">
      <Toaster
        position="bottom-right"
        theme={theme}
        richColors
        closeButton
        // listed one above another, so a toast never covers the one before it
        expand
        visibleToasts={shown}
        gap={TOAST_GAP_PX}
        offset={{ bottom: TOAST_EDGE_PX }}
        mobileOffset={{ bottom: TOAST_EDGE_PX }}
        style={{ zIndex: 100000 }}
      />
    </div>
  );
}
