// Platform information and workspaces: the refresh of all, the switch and the quick creation.
import { useCallback, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { invokeDecoded } from "../api/decode";
import { textField } from "../api/shapes";
import { workspacesShape } from "../api/commandShapes";
import {
  IS_DESKTOP,
  IS_WEB,
  invoke,
  listen,
  localBackendUrl,
  rootNotRead,
  rootRead,
  sameRoot,
  setLocalBackendPort,
  toastDismiss,
  toastError,
  toastInfo,
  toastLoading,
  toastSuccess,
  type ReadFailureTold,
} from "../platform";
import { WEB_PLATFORM_INFO, type PlatformInfo, type WorkspaceSummary } from "../api/types";
import { AnswerOrder } from "../ui/answerOrder";
import { commandErrorText } from "../ui/actionError";
import { deriveWorkspaceId } from "./workspaceId";
import { workspaceApiPort } from "../api/workspaceBackends";

const platformInfoShape = z.object({
  os: z.string(),
  arch: textField(),
  homeDir: textField(),
  zelmorvinRootDir: textField(),
  // what the program's start settled (a data-root move an earlier run was killed in), on its first read only;
  // one of another shape is not told, and never fails the read
  startNotice: z
    .object({ text: z.string(), failed: z.boolean(), running: z.boolean().optional() })
    .optional()
    .catch(undefined),
});
const startNoticeEndShape = z.object({ text: z.string(), failed: z.boolean() });
const currentIdShape = z.string().nullable();
/** How long the start's notice stays: it may name several folders. */
const START_NOTICE_MS = 12_000;

/** The notice of a settling still running, shown until the program tells how it ended. */
let settlingToast: string | number | undefined;

function tellStartNotice(notice: { text: string; failed: boolean; running?: boolean }) {
  if (!notice.text.trim()) return;
  if (settlingToast !== undefined) toastDismiss(settlingToast);
  settlingToast = undefined;
  if (notice.running) settlingToast = toastLoading(notice.text);
  else if (notice.failed) toastError(notice.text);
  else toastInfo(notice.text, { duration: START_NOTICE_MS });
}

/**
 * The end of a settling that ran beside the page comes as an event to a page that heard it run:
 * subscribed before the first read, so no end is sent between that read and the subscription.
 */
let startNoticeHeard: Promise<unknown> | null = null;
function hearStartNotice(): Promise<unknown> {
  startNoticeHeard ??= listen("start-notice", startNoticeEndShape, ({ payload }) => tellStartNotice(payload)).catch(
    () => undefined,
  );
  return startNoticeHeard;
}

export function useWorkspaces() {
  const { t } = useTranslation();
  const [platformInfo, setPlatformInfo] = useState<PlatformInfo | null>(IS_DESKTOP ? null : WEB_PLATFORM_INFO);
  const [workspaces, setWorkspaces] = useState<WorkspaceSummary[]>([]);
  const [currentWorkspaceId, setCurrentWorkspaceId] = useState<string | null>(null);
  // the local backend listens on the current workspace's port; every desktop request follows it
  const [localBackend, setLocalBackend] = useState(localBackendUrl);

  // refreshes may overlap (the start-up one and a switch's): an older one landing last is dropped,
  // so the workspace, its port and the list shown are always those of the newest answer
  const refreshes = useRef(new AnswerOrder());
  // how many reads have been shown: one shown after a change of the root has read the root changed to
  const readsLanded = useRef(0);
  const refreshAll = useCallback(async () => {
    if (!IS_DESKTOP) return;
    const ticket = refreshes.current.begin();
    try {
      await hearStartNotice();
      const [{ startNotice, ...info }, list, current] = await Promise.all([
        invokeDecoded("get_platform_info", {}, platformInfoShape),
        invokeDecoded("list_workspaces", {}, workspacesShape),
        invokeDecoded("get_current_workspace_id", {}, currentIdShape),
      ]);
      // told whatever becomes of this refresh: the program tells it once
      if (startNotice) tellStartNotice(startNotice);
      const port = await workspaceApiPort(current);
      if (!ticket.land()) return;
      readsLanded.current += 1;
      setLocalBackendPort(port);
      rootRead();
      // shown before the refresh resolves: what acts after it (the restart after a move of the data
      // root) reads the paths of the root, workspace and port the program holds now
      flushSync(() => {
        setLocalBackend(localBackendUrl());
        setPlatformInfo(info);
        setWorkspaces(list);
        setCurrentWorkspaceId(current);
      });
    } finally {
      ticket.end();
    }
  }, []);

  /**
   * Reads the place the program holds now, after it changed it: whether the page could. A failure is
   * told as `told` with its reason (or handed to `told`, for a caller that says it in its own
   * message), and the page stays where it was (the program's change stands: the top bar's Refresh
   * reads it again).
   */
  const readChangedPlace = useCallback(
    async (told: ReadFailureTold): Promise<boolean> => {
      try {
        await refreshAll();
        return true;
      } catch (error) {
        const reason = commandErrorText(error, t);
        if (typeof told === "function") told(reason);
        else toastError(told, { description: reason });
        return false;
      }
    },
    [refreshAll],
  );

  /**
   * The data root moved: every path the page holds from it (root, virtual environment, workspaces'
   * folders, port) is read again; whether the page holds the root the program does now. Until it
   * has read it, the old root's paths go to no command (see rootNotRead), unless the program says it
   * is back at the root the page holds (`nowAt`, however spelled) or another read (a Refresh asked
   * after the change) read it meanwhile. `told` says the failure (the shell's Refresh reads it again).
   */
  const heldRoot = useRef<string | null>(null);
  heldRoot.current = platformInfo?.zelmorvinRootDir ?? null;
  const rootMoved = useCallback(
    async (told: ReadFailureTold = t("shell.rootReadFailed"), nowAt?: string | null): Promise<boolean> => {
      const left = heldRoot.current;
      // a read asked before the change answers for the root the program held then: it is not shown
      // (nor taken for a read of the root it holds now)
      refreshes.current.changed();
      const landedBefore = readsLanded.current;
      if (await readChangedPlace(told)) return true;
      if (readsLanded.current !== landedBefore || (left && nowAt && sameRoot(nowAt, left))) {
        rootRead();
        return true;
      }
      rootNotRead(left);
      return false;
    },
    [readChangedPlace, t],
  );

  /**
   * Makes workspace `id` current; whether the page went there. A refusal is told and leaves the page
   * as it was: nothing it holds for the current workspace (a draft, a typed value) is dropped before
   * the program has changed the place.
   */
  const switchWorkspace = useCallback(
    async (id: string, serviceWasRunning: boolean): Promise<boolean> => {
      const loading = toastLoading(t("topbar.switchingWorkspace"));
      try {
        if (IS_WEB) {
          toastError(t("topbar.switchWorkspaceDesktopOnly"));
          return false;
        }
        try {
          await invoke("set_current_workspace", { id });
        } catch (error) {
          toastError(t("topbar.switchWorkspaceFailed", { id }), { description: commandErrorText(error, t) });
          return false;
        }
        if (!(await readChangedPlace(t("topbar.workspaceReadFailed", { id })))) return false;
        toastSuccess(t(serviceWasRunning ? "topbar.switchWorkspaceDoneRestart" : "topbar.switchWorkspaceDone", { id }));
        return true;
      } finally {
        toastDismiss(loading);
      }
    },
    [readChangedPlace, t],
  );

  /**
   * Creates a workspace from a typed name and makes it current; errors are told, not thrown, and a
   * refusal leaves the page as it was. A backend that runs goes on serving the workspace it was
   * started for: the user is told, as at a switch. Whether the workspace was made (the form is done).
   */
  const quickCreateWorkspace = useCallback(
    async (typedName: string, serviceWasRunning: boolean): Promise<boolean> => {
      if (IS_WEB) {
        toastError(t("topbar.manageWorkspacesDesktopOnly"));
        return false;
      }
      const id = deriveWorkspaceId(typedName);
      // A blank name still creates "ws_<time>"; the program refuses an empty name, so it takes the id.
      const name = typedName.trim() || id;
      try {
        await invoke("create_workspace", { id, name, setCurrent: true });
      } catch (error) {
        toastError(t("topbar.quickCreateWsFailed", { name }), { description: commandErrorText(error, t) });
        return false;
      }
      // made and current in the program: a read that fails leaves the page where it was, and the form done
      if (!(await readChangedPlace(t("topbar.workspaceReadFailed", { id })))) return true;
      setCurrentWorkspaceId(id);
      toastSuccess(`${name} (${id})`);
      if (serviceWasRunning) toastSuccess(t("topbar.switchWorkspaceDoneRestart", { id }));
      return true;
    },
    [readChangedPlace, t],
  );

  return {
    platformInfo,
    workspaces,
    currentWorkspaceId,
    setCurrentWorkspaceId,
    localBackend,
    refreshAll,
    rootMoved,
    switchWorkspace,
    quickCreateWorkspace,
  };
}
