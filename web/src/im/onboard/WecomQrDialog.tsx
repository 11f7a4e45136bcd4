// WeCom administrator scan: yields a bot id and a secret.
import { useTranslation } from "react-i18next";
import { onboardCall, platformStep, startFields, textField } from "./onboardCall";
import { PlatformQrDialog } from "./PlatformQrDialog";
import type { PlatformDialogProps } from "./types";
import type { QrFlowSpec } from "./useQrFlow";

export interface WecomQrDialogProps extends PlatformDialogProps {
  onSuccess: (botId: string, secret: string) => void;
}

export function WecomQrDialog({ venvDir, apiBaseUrl, onClose, onSuccess }: WecomQrDialogProps) {
  const { t } = useTranslation();
  const target = { venvDir, apiBaseUrl };
  const spec: QrFlowSpec = {
    start: () => onboardCall(target, platformStep("wecom", "start")),
    readStart: startFields("scode", "auth_url"),
    poll: (scode, signal) => onboardCall(target, platformStep("wecom", "poll", { scode }, { scode }), signal),
    readPoll: (answer) => {
      const botId = textField(answer, "bot_id");
      const secret = textField(answer, "secret");
      if (botId && secret) return { kind: "success", values: [botId, secret] };
      const status = textField(answer, "status");
      if (status === "expired") return { kind: "end", phase: "error", text: t("wecom.qrExpired") };
      if (status === "error") return { kind: "end", phase: "error", text: textField(answer, "error") || t("wecom.qrFailed") };
      return { kind: "wait" };
    },
    periodMs: 3000,
    maxPolls: 100,
    initFailedText: t("wecom.qrInitFailed"),
    timeoutText: t("wecom.qrTimeout"),
    onSuccess: ([botId, secret]) => onSuccess(botId, secret),
  };
  return <PlatformQrDialog ns="wecom" spec={spec} onClose={onClose} showAddress />;
}
