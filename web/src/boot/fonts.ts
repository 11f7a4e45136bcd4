/**
 * The web-font style sheet starts as print-only so that it never blocks the first
 * paint; it is switched to all media once it has loaded. (No inline handler: the
 * desktop shell's content policy would not run one.)
 */
export function activateFontStylesheet(): void {
  const link = document.getElementById("font-css");
  if (!(link instanceof HTMLLinkElement)) return;
  const activate = () => {
    link.media = "all";
  };
  if (link.sheet) activate();
  else link.addEventListener("load", activate, { once: true });
}
