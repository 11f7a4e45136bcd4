// The boot card in index.html covers the page until the application shows.

export const APP_READY_EVENT = "zelmorvin_app_ready";
export const BOOT_CARD_TIMEOUT_MS = 8000;

export function removeBootCard(): void {
  document.getElementById("boot")?.remove();
}

/**
 * Wires the card's buttons and removes the card on whichever comes first: the
 * application's ready event or the time-out. The caller removes it after the first render.
 */
export function wireBootCard(): void {
  document.getElementById("bootClose")?.addEventListener("click", removeBootCard);
  document.getElementById("bootReload")?.addEventListener("click", () => window.location.reload());
  const timer = setTimeout(removeBootCard, BOOT_CARD_TIMEOUT_MS);
  window.addEventListener(
    APP_READY_EVENT,
    () => {
      clearTimeout(timer);
      removeBootCard();
    },
    { once: true },
  );
}

/** Removes the card on the first animation frame after the page was handed to the renderer. */
export function removeBootCardAfterRender(): void {
  requestAnimationFrame(removeBootCard);
}
