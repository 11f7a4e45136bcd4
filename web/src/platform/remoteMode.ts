// Leaving the desktop's remote mode: one place, so that no path forgets a part of it.
import { setDesktopRemoteMode } from "./api";
import { isDesktopRemoteMode } from "./auth";
import { reconnectWsNow } from "./ws";

/** Back to the local backend: requests lose the remote bearer token and the event socket follows the local address. */
export function leaveDesktopRemoteMode(): void {
  if (!isDesktopRemoteMode()) return;
  setDesktopRemoteMode(false);
  reconnectWsNow();
}
