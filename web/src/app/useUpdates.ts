// Version mismatch banner state and the self-update offer with its download progress.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { decodeAnswer, decodeOrNull } from "../api/decode";
import { checkForUpdate, errorText, getAppVersion, IS_DESKTOP, relaunchApp, type AvailableUpdate } from "../platform";
import { releasePageUrl } from "../ui/links";
import type { NewRelease, UpdateProgress, VersionMismatch } from "../api/types";
import { i18n } from "../i18n";
import {
  FALLBACK_DESKTOP_VERSION,
  RELEASE_DISMISSED_KEY,
  UNKNOWN_DESKTOP_VERSION,
  versionMismatch,
} from "./version";

const IDLE: UpdateProgress = { status: "idle", percent: 0, error: "" };

const offerShape = z.looseObject({ version: z.string().min(1) });

export function useUpdates(autoUpdate: boolean | null) {
  const [desktopVersion, setDesktopVersion] = useState(UNKNOWN_DESKTOP_VERSION);
  const [mismatch, setMismatch] = useState<VersionMismatch | null>(null);
  const [newRelease, setNewRelease] = useState<NewRelease | null>(null);
  const [update, setUpdateAvailable] = useState<AvailableUpdate | null>(null);
  const [progress, setUpdateProgress] = useState<UpdateProgress>(IDLE);
  const desktopRef = useRef(desktopVersion);
  desktopRef.current = desktopVersion;

  useEffect(() => {
    getAppVersion()
      .then((version) => setDesktopVersion(decodeAnswer("app version", z.string(), version) || FALLBACK_DESKTOP_VERSION))
      .catch(() => setDesktopVersion(FALLBACK_DESKTOP_VERSION));
  }, []);

  const checkVersionMismatch = useCallback((backend: string | null | undefined) => {
    const result = versionMismatch(backend, desktopRef.current);
    if (result !== undefined) setMismatch(result);
  }, []);

  useEffect(() => {
    if (!IS_DESKTOP || desktopVersion === UNKNOWN_DESKTOP_VERSION || autoUpdate === false) return;
    let cancelled = false;
    void checkForUpdate().then((offered) => {
      // an offer without a version text is no offer
      if (cancelled || !offered || !decodeOrNull("plugin:updater|check", offerShape, offered)) return;
      if (localStorage.getItem(RELEASE_DISMISSED_KEY) === offered.version) return;
      setUpdateAvailable(offered);
      setNewRelease({ latest: offered.version, current: desktopVersion, url: releasePageUrl(offered.version) });
    });
    return () => {
      cancelled = true;
    };
  }, [desktopVersion, autoUpdate]);

  const doDownloadAndInstall = useCallback(async () => {
    if (!update) return;
    setUpdateProgress({ status: "downloading", percent: 0, error: "" });
    let total = 0;
    let downloaded = 0;
    try {
      await update.downloadAndInstall((event) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
        } else if (event.event === "Progress") {
          downloaded += event.data.chunkLength;
          const percent = total > 0 ? Math.round((downloaded / total) * 100) : 0;
          setUpdateProgress({ status: "downloading", percent, error: "" });
        } else {
          setUpdateProgress({ status: "installing", percent: 100, error: "" });
        }
      });
      setUpdateProgress({ status: "done", percent: 100, error: "" });
    } catch (error) {
      setUpdateProgress({ status: "error", percent: 0, error: errorText(error) });
    }
  }, [update]);

  const doRelaunchAfterUpdate = useCallback(async () => {
    try {
      await relaunchApp();
    } catch {
      setUpdateProgress({ status: "error", percent: 0, error: i18n.t("version.restartToFinish") });
    }
  }, []);

  const dismissRelease = useCallback(() => {
    if (newRelease) localStorage.setItem(RELEASE_DISMISSED_KEY, newRelease.latest);
    setNewRelease(null);
  }, [newRelease]);

  return {
    desktopVersion,
    mismatch,
    clearMismatch: () => setMismatch(null),
    checkVersionMismatch,
    newRelease,
    setNewRelease,
    update,
    setUpdateAvailable,
    progress,
    setUpdateProgress,
    resetProgress: () => setUpdateProgress(IDLE),
    doDownloadAndInstall,
    doRelaunchAfterUpdate,
    dismissRelease,
  };
}
