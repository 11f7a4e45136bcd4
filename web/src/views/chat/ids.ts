// Page-made identifiers and the per-tab client id.

export function newId(now = Date.now()): string {
  let suffix = "";
  while (suffix.length < 7) suffix += Math.floor(Math.random() * 36).toString(36);
  return `${now}-${suffix}`;
}

const CLIENT_ID_KEY = "zelmorvin_client_id";

export function clientId(): string {
  try {
    const stored = sessionStorage.getItem(CLIENT_ID_KEY);
    if (stored) return stored;
  } catch {
    // storage refused: a fresh id per call is still unique to this tab
  }
  const id = typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : newId();
  try {
    sessionStorage.setItem(CLIENT_ID_KEY, id);
  } catch {
    // ignored
  }
  return id;
}
