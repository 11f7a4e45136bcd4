// Links that leave the application open in the system browser instead of the page's window.
import { isOpenableUrl, openExternalUrl } from "./system";

function isInternal(href: string): boolean {
  return href.startsWith(window.location.origin) || href.startsWith("javascript:") || href.startsWith("blob:");
}

function onClick(event: MouseEvent): void {
  const target = event.target instanceof Element ? event.target.closest("a[href]") : null;
  if (!(target instanceof HTMLAnchorElement)) return;
  const href = target.href;
  if (!href || isInternal(href)) return;
  event.preventDefault();
  event.stopPropagation();
  // Other schemes (file:, custom app schemes) are never handed on, not even to a browser tab.
  if (!isOpenableUrl(href)) return;
  openExternalUrl(href).catch(() => {
    window.open(href, "_blank", "noopener,noreferrer");
  });
}

export function installExternalLinkHandler(): () => void {
  document.addEventListener("click", onClick);
  return () => document.removeEventListener("click", onClick);
}
