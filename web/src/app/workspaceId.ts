// The id the top bar's quick creation derives from a typed workspace name.

const MAX_ID_LENGTH = 32;

export function deriveWorkspaceId(name: string, now: () => number = Date.now): string {
  const id = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, MAX_ID_LENGTH);
  return /[a-z0-9]/.test(id) ? id : `ws_${now()}`;
}
