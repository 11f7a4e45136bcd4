// Where an artefact is downloaded from and shown from.
import { getAccessToken, getAssetUrl, isBackendAddress, IS_DESKTOP } from "../../platform";
import type { ChatArtifact } from "./types";

/**
 * An artefact's address as the backend names it: an absolute http(s) address, or a path on the
 * backend. Anything else (javascript:, data:, a "//host" path that leaves the backend) is no
 * address at all, so it never becomes a link the page clicks.
 */
function webAddress(fileUrl: string, apiBaseUrl: string): string | null {
  if (/^https?:\/\//i.test(fileUrl)) return fileUrl;
  if (!fileUrl.startsWith("/")) return null;
  const url = `${apiBaseUrl}${fileUrl}`;
  return isBackendAddress(url, apiBaseUrl) ? url : null;
}

/** The artefact's address; outside the desktop a backend address carries the token, another host never does. */
export function artifactDownloadUrl(artifact: ChatArtifact, apiBaseUrl: string, token = getAccessToken()): string | null {
  const url = webAddress(artifact.file_url ?? "", apiBaseUrl);
  if (!url || IS_DESKTOP || !token || !isBackendAddress(url, apiBaseUrl)) return url;
  return `${url}${url.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`;
}

export function artifactDisplayUrl(artifact: ChatArtifact, apiBaseUrl: string): string | null {
  const local = IS_DESKTOP && artifact.path ? getAssetUrl(artifact.path) : null;
  return local ?? artifactDownloadUrl(artifact, apiBaseUrl);
}
