// Page-wide toasts, shown top right above everything and in the current theme, one under another.
import { useEffect, useState } from "react";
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

/** Success toast; 4 s unless a longer stay is asked for (for instance with an action). */
export function toastSuccess(text: string, options: { action?: ToastAction; duration?: number } = {}): string | number {
  return toast.success(shownText(text), { duration: options.duration ?? 4000, ...(options.action ? { action: options.action } : {}) });
}

export function toastError(text: string, options: { description?: string } = {}): string | number {
  const shown = shownText(text);
  const description = typeof options.description === "string" && options.description ? options.description : undefined;
  return toast.error(shown, {
    duration: 8000,
    ...(description ? { description } : {}),
    action: { label: i18n.t("common.copy"), onClick: () => void copyText(shown) },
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
 * The page's bottom edge of what toasts must leave free (the top bar's), published by the bar
 * while it shows; toasts stand below it so they never hide the bar's controls.
 */
export const TOAST_CLEARANCE_VAR = "--toast-clearance";
const below = (margin: string) => `max(${margin}, calc(var(${TOAST_CLEARANCE_VAR}, 0px) + 8px))`;

/** The toast host; mounted once next to the application. */
export function PageToaster() {
  const [theme, setTheme] = useState(currentTheme);
  useEffect(() => {
    const observer = new MutationObserver(() => setTheme(currentTheme()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    return () => observer.disconnect();
  }, []);
  return (
    <Toaster
      position="top-right"
      theme={theme}
      richColors
      closeButton
      // listed one under another, so a toast never covers the one before it
      expand
      offset={{ top: below("24px") }}
      mobileOffset={{ top: below("16px") }}
      style={{ zIndex: 100000 }}
    />
  );
}
