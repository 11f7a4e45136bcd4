/**
 * Keeps the CSS variable --app-height at the visual viewport's height (the narrow
 * layout's height) and scrolls back to the top when a mobile keyboard closes.
 * Returns the function that stops it.
 */
export function trackVisualViewport(): () => void {
  const viewport = window.visualViewport;
  if (!viewport) return () => {};
  const update = () => {
    document.documentElement.style.setProperty("--app-height", `${viewport.height}px`);
    if (Math.abs(viewport.height - window.innerHeight) <= 1) window.scrollTo(0, 0);
  };
  update();
  viewport.addEventListener("resize", update);
  viewport.addEventListener("scroll", update);
  return () => {
    viewport.removeEventListener("resize", update);
    viewport.removeEventListener("scroll", update);
  };
}
