// Pages of another origin in a frame of the page (the backend's documentation). In the desktop
// shell the page's own policy admits no backend address: the frame loads a document of the
// shell's that frames exactly the address it is given, under a policy of its own.
import { IS_DESKTOP } from "./mode";

export const SHELL_FRAME_PATH = "/__shell/frame";

/** The address a frame of the page loads to show the page at `url`, with `title` for its frame. */
export function framedAddress(url: string, title: string): string {
  if (!IS_DESKTOP) return url;
  return `${SHELL_FRAME_PATH}?${new URLSearchParams({ src: url, title })}`;
}
