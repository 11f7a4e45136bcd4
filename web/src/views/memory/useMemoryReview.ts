// The background review of all memories by the language model: start, poll 2 s after each
// status read ended (never two at once), cancel. Leaving the view aborts the read still out.
import { useCallback, useEffect, useRef, useState } from "react";
import { reasonInAnswer, toastError, toastInfo, toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { pollLoop } from "../../ui/pollLoop";
import type { memoryApi } from "./memoryApi";
import { REVIEW_FINISHED, reviewState, type ReviewProgress } from "./memoryModel";
import { reviewSummary } from "../../config/personas";
import { i18n } from "../../i18n";

const POLL_MS = 2000;
const FIRST_STATUS_TIMEOUT_MS = 3000;
const POLL_TIMEOUT_MS = 5000;

export function useMemoryReview(api: ReturnType<typeof memoryApi>, serviceRunning: boolean, onFinished: () => void) {
  const [reviewing, setReviewing] = useState(false);
  const [progress, setProgress] = useState<ReviewProgress>({ status: "idle" });
  const stopPolls = useRef<(() => void) | null>(null);
  const finished = useRef(onFinished);
  finished.current = onFinished;
  // a start answered after the view closed starts no poll
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const stopPolling = useCallback(() => {
    stopPolls.current?.();
    stopPolls.current = null;
  }, []);

  const startPolling = useCallback(() => {
    stopPolling();
    stopPolls.current = pollLoop(
      async (signal) => {
        let answer: Awaited<ReturnType<typeof api.reviewStatus>>;
        try {
          answer = await api.reviewStatus(POLL_TIMEOUT_MS, signal);
        } catch {
          return;
        }
        if (signal.aborted) return "done";
        const next: ReviewProgress = answer.progress ?? answer;
        setProgress(next);
        const status = reviewState(next.status);
        if (!REVIEW_FINISHED.has(status)) return;
        stopPolls.current = null;
        setReviewing(false);
        if (status === "done" && next.report) toastSuccess(reviewSummary(next.report));
        else if (status === "cancelled") toastInfo(i18n.t("memory.reviewCancelled"));
        else if (status === "error") toastError(i18n.t("memory.reviewError", { error: reasonInAnswer(next) || i18n.t("memory.unknownError") }));
        finished.current();
        return "done";
      },
      POLL_MS,
      { immediate: false },
    );
  }, [api, stopPolling]);

  // A review already running when the view opens is picked up without starting another.
  useEffect(() => {
    if (!serviceRunning) return;
    let current = true;
    api.reviewStatus(FIRST_STATUS_TIMEOUT_MS).then(
      (answer) => {
        if (!current || answer.status !== "running") return;
        setReviewing(true);
        setProgress(answer.progress ?? {});
        startPolling();
      },
      () => {},
    );
    return () => {
      current = false;
      stopPolling();
    };
  }, [api, serviceRunning, startPolling, stopPolling]);

  const start = useCallback(async () => {
    setReviewing(true);
    setProgress({ status: "running" });
    try {
      const answer = await api.startReview();
      if (!shown.current) return;
      if (answer.status === "already_running") toastInfo("审查任务已在运行中");
      startPolling();
    } catch (error) {
      toastRequestFailure(i18n.t("memory.reviewStartFailed"), error);
      setReviewing(false);
      setProgress({ status: "idle" });
    }
  }, [api, startPolling]);

  const cancel = useCallback(async () => {
    try {
      await api.cancelReview();
      toastInfo("正在取消审查...");
    } catch (error) {
      toastRequestFailure(i18n.t("memory.reviewCancelFailed"), error);
    }
  }, [api]);

  return { reviewing, progress, start, cancel };
}
