// Feishu device-code authorisation: yields an app id and an app secret.
import { useTranslation } from "react-i18next";
import { onboardCall, platformStep, startFields, textField } from "./onboardCall";
import { PlatformQrDialog } from "./PlatformQrDialog";
import type { PlatformDialogProps } from "./types";
import type { QrFlowSpec } from "./useQrFlow";

export interface FeishuQrDialogProps extends PlatformDialogProps {
  domain?: string;
  onSuccess: (appId: string, appSecret: string) => void;
}

export function FeishuQrDialog({ venvDir, apiBaseUrl, domain = "feishu", onClose, onSuccess }: FeishuQrDialogProps) {
  const { t } = useTranslation();
  const target = { venvDir, apiBaseUrl };
  const spec: QrFlowSpec = {
    start: () => onboardCall(target, platformStep("feishu", "start", { domain }, { domain })),
    readStart: startFields("device_code", "verification_uri"),
    poll: (deviceCode, signal) =>
      onboardCall(target, platformStep("feishu", "poll", { domain, device_code: deviceCode }, { domain, deviceCode }), signal),
    readPoll: (answer) => {
      const appId = textField(answer, "app_id");
      const appSecret = textField(answer, "app_secret");
      if (appId && appSecret) return { kind: "success", values: [appId, appSecret] };
      const status = textField(answer, "status") || textField(answer, "error");
      if (status === "expired_token") return { kind: "end", phase: "error", text: t("feishu.qrExpired") };
      if (status === "access_denied") return { kind: "end", phase: "error", text: t("feishu.qrDenied") };
      return { kind: "wait" };
    },
    periodMs: 3000,
    maxPolls: 60,
    initFailedText: t("feishu.qrInitFailed"),
    timeoutText: t("feishu.qrTimeout"),
    onSuccess: ([appId, appSecret]) => onSuccess(appId, appSecret),
  };
  return <PlatformQrDialog ns="feishu" spec={spec} onClose={onClose} showAddress />;
}
