// Where what the page holds was read: the server its requests go to and the workspace whose
// files it reads. What was read at one place is never shown, nor written, at another.

export interface PlaceInputs {
  apiBaseUrl?: string;
  httpApiBase?: string;
  currentWorkspaceId?: string | null;
}

/** One text per place: equal texts name the same server and workspace. */
export function placeKey({ apiBaseUrl = "", httpApiBase = "", currentWorkspaceId = null }: PlaceInputs): string {
  return JSON.stringify([apiBaseUrl, httpApiBase, currentWorkspaceId ?? ""]);
}

/** The place of what the shell reads for its views: the backend asked and the workspace it stands for. */
export function workspacePlace(source: { httpApiBase: string; currentWorkspaceId: string | null }): string {
  return placeKey({ httpApiBase: source.httpApiBase, currentWorkspaceId: source.currentWorkspaceId });
}

/**
 * Whether the page, now at `now`, is still at the place `made` (both `placeKey` texts): the same
 * place, or the same server once the workspace it stood for was learnt (at start, before the
 * first workspace exists), which is no other place.
 */
export function stillAt(made: string, now: string): boolean {
  if (made === now) return true;
  const madeWorkspace = (JSON.parse(made) as string[])[2];
  return madeWorkspace === "" && sameServer(made, now);
}

function sameServer(made: string, now: string): boolean {
  const [madeApi, madeHttp] = JSON.parse(made) as string[];
  const [nowApi, nowHttp] = JSON.parse(now) as string[];
  return madeApi === nowApi && madeHttp === nowHttp;
}

/**
 * Whether a write sent now for the place `made` can reach only that place's backend: the page is
 * still there, or at another server. Two workspaces may share a server's address, and once the
 * page is at the other one, that address may serve the other one's backend.
 */
export function sendsOnlyTo(made: string, now: string): boolean {
  return stillAt(made, now) || !sameServer(made, now);
}
