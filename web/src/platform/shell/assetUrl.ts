/** URL under which the shell serves a local file to the page (images and media only). */
export function assetUrl(path: string): string {
  return "asset://localhost/" + encodeURIComponent(path);
}
