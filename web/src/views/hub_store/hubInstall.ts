// An install from a hub store: the backend downloads the entry before it answers, so the page
// waits as long as for a skill installed from a link, not the 10 s of a plain request.
import { sendWrite } from "../../api/backendWrite";
import { timeLimit } from "../../platform";
import type { StoreKind } from "../../api/hubStore";

export const HUB_INSTALL_LIMIT_MS = 120_000;

/** Installs entry `id` of store `kind`; the answer's body, or {} when it is not JSON. */
export async function installFromHub(base: string, kind: StoreKind, id: string): Promise<unknown> {
  const response = await sendWrite(`${base}/api/hub/${kind}/${encodeURIComponent(id)}/install`, { signal: timeLimit(HUB_INSTALL_LIMIT_MS) });
  return (await response.json().catch(() => ({}))) as unknown;
}
