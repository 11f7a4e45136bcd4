// QQ developer-console login by QR, then bot creation: yields an app id and, when the
// platform hands it out, an app secret.
import { useTranslation } from "react-i18next";
import { failureText, onboardCall, platformStep, startFields, textField } from "./onboardCall";
import { PlatformQrDialog } from "./PlatformQrDialog";
import type { PlatformDialogProps } from "./types";
import type { FollowUpResult, QrFlowSpec } from "./useQrFlow";

export interface QqBotQrDialogProps extends PlatformDialogProps {
  /** `partial` is true when only the app id came; the dialog then stays open with its note. */
  onSuccess: (appId: string, appSecret: string, partial: boolean) => void;
}

export function QqBotQrDialog({ venvDir, apiBaseUrl, onClose, onSuccess }: QqBotQrDialogProps) {
  const { t } = useTranslation();
  const target = { venvDir, apiBaseUrl };

  const create = async (sessionId: string): Promise<FollowUpResult> => {
    try {
      const answer = await onboardCall(
        target,
        platformStep("qqbot", "poll-and-create", { session_id: sessionId }, { sessionId }),
      );
      const appId = textField(answer, "app_id");
      const appSecret = textField(answer, "app_secret");
      if (appId && appSecret) return { kind: "success", values: [appId, appSecret] };
      if (appId && answer.needs_secret) return { kind: "partial", values: [appId, ""] };
      return { kind: "error", text: textField(answer, "error") || t("qqbot.qrCreateFailed") };
    } catch (error) {
      const text = failureText(error);
      return { kind: "error", text: /cookie|凭证/.test(text) ? t("qqbot.qrNeedBrowser") : text };
    }
  };

  const spec: QrFlowSpec = {
    start: () => onboardCall(target, platformStep("qqbot", "start")),
    readStart: startFields("session_id", "qr_url"),
    poll: (sessionId, signal) =>
      onboardCall(target, platformStep("qqbot", "poll", { session_id: sessionId }, { sessionId }), signal),
    readPoll: (answer, sessionId) => {
      const status = textField(answer, "status");
      if (status === "ok" && answer.developer_id) {
        return { kind: "followUp", phase: "creating", run: () => create(sessionId) };
      }
      if (status === "error") return { kind: "end", phase: "error", text: textField(answer, "message") || t("qqbot.qrInitFailed") };
      return { kind: "wait" };
    },
    periodMs: 2000,
    maxPolls: 150,
    initFailedText: t("qqbot.qrInitFailed"),
    timeoutText: t("qqbot.qrTimeout"),
    onSuccess: ([appId, appSecret], partial) => onSuccess(appId, appSecret, partial),
  };
  return <PlatformQrDialog ns="qqbot" spec={spec} onClose={onClose} showAddress scanNote={t("qqbot.qrScanNote")} />;
}
