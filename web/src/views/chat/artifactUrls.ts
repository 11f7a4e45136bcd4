// Where an artefact is downloaded from and shown from.
import { getAccessToken, getAssetUrl, IS_DESKTOP } from "../../platform";
import type { ChatArtifact } from "./types";

export function artifactDownloadUrl(artifact: ChatArtifact, apiBaseUrl: string, token = getAccessToken()): string {
  const url = artifact.file_url.startsWith("http") ? artifact.file_url : `${apiBaseUrl}${artifact.file_url}`;
  if (IS_DESKTOP || !token) return url;
  return `${url}${url.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`;
}

export function artifactDisplayUrl(artifact: ChatArtifact, apiBaseUrl: string): string {
  const local = IS_DESKTOP && artifact.path ? getAssetUrl(artifact.path) : null;
  return local ?? artifactDownloadUrl(artifact, apiBaseUrl);
}
