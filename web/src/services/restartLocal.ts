// A restart of this machine's service for a workspace: stop it, wait for its port to go quiet,
// start it again. The status view and the top bar offer it alike where another workspace's
// backend answers on the workspace's port.
import { i18n } from "../i18n";
import { errorText, localBackendUrl, refuseWhileRootUnread, toastDismiss, toastError, toastLoading } from "../platform";
import type { AppServices } from "./AppServices";

const DOWN_WAIT_MS = 15_000;

export type LocalServiceOps = Pick<AppServices, "doStopService" | "waitForServiceDown" | "doStartLocalService">;

/**
 * Restarts the service of `workspaceId`; a failure is told, never thrown. While the page holds the
 * paths of a data root the program has left, nothing is stopped: the start could not follow.
 */
export async function restartLocalService(ops: LocalServiceOps, workspaceId: string): Promise<void> {
  const loading = toastLoading(i18n.t("status.restarting"));
  try {
    await refuseWhileRootUnread();
    await ops.doStopService(workspaceId);
    await ops.waitForServiceDown(localBackendUrl(), DOWN_WAIT_MS);
    toastDismiss(loading);
    await ops.doStartLocalService(workspaceId);
  } catch (error) {
    toastDismiss(loading);
    toastError(errorText(error));
  }
}
