// Page-wide toasts, shown top right above everything and in the current theme.
import { useEffect, useState } from "react";
import { Toaster, toast } from "sonner";
import { copyText } from "./clipboard";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

/** Success toast; 4 s unless a longer stay is asked for (for instance with an action). */
export function toastSuccess(text: string, options: { action?: ToastAction; duration?: number } = {}): string | number {
  return toast.success(text, { duration: options.duration ?? 4000, ...(options.action ? { action: options.action } : {}) });
}

export function toastError(text: string, options: { description?: string } = {}): string | number {
  return toast.error(text, {
    duration: 8000,
    ...(options.description ? { description: options.description } : {}),
    action: { label: "复制", onClick: () => void copyText(text) },
  });
}

/** Plain notice, neither success nor failure. */
export function toastInfo(text: string): string | number {
  return toast.info(text, { duration: 4000 });
}

export function toastLoading(text: string): string | number {
  return toast.loading(text, { duration: Infinity });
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
      offset={{ top: below("24px") }}
      mobileOffset={{ top: below("16px") }}
      style={{ zIndex: 100000 }}
    />
  );
}
