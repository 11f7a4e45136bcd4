// Banners above the shell: version mismatch, new release, password, preview.
import { useTranslation } from "react-i18next";
import { copyText, toastSuccess } from "../../platform";
import type { NewRelease, UpdateProgress, VersionMismatch } from "../../api/types";

export function VersionMismatchBanner({ mismatch, onClose }: { mismatch: VersionMismatch; onClose: () => void }) {
  const { t } = useTranslation();
  const command = t("version.pipCommand");
  return (
    <div className="banner-mismatch" role="status">
      <div className="banner-head">
        <strong>⚠️ {t("version.mismatch")}</strong>
        <button type="button" className="banner-close" onClick={onClose}>
          ×
        </button>
      </div>
      <p>{t("version.mismatchDetail", { ...mismatch })}</p>
      <button
        type="button"
        className="btn-secondary"
        onClick={() => void copyText(command).then(() => toastSuccess(t("version.copied")))}
      >
        {t("version.updatePip")}
      </button>
      <code>{command}</code>
    </div>
  );
}

export interface UpdateBannerProps {
  release: NewRelease;
  progress: UpdateProgress;
  canInstall: boolean;
  onInstall: () => void;
  onRelaunch: () => void;
  onDismiss: () => void;
  onRetry: () => void;
}

export function UpdateBanner({ release, progress, canInstall, onInstall, onRelaunch, onDismiss, onRetry }: UpdateBannerProps) {
  const { t } = useTranslation();
  const { status } = progress;
  const icon = status === "done" ? "✅" : status === "error" ? "❌" : "🎉";
  const title = status === "done" ? "version.updateReady" : status === "error" ? "version.updateFailed" : "version.newRelease";
  return (
    <div className="banner-update" role="status">
      <div className="banner-head">
        <strong>
          {icon} {t(title)}
        </strong>
        {status === "idle" && (
          <button type="button" className="banner-close" onClick={onDismiss}>
            ×
          </button>
        )}
      </div>
      <p>{t("version.newReleaseDetail", { latest: release.latest, current: release.current })}</p>
      {status === "downloading" && (
        <>
          <div className="progress-track">
            <div className="progress-bar" style={{ width: `${progress.percent}%` }} />
          </div>
          <p>
            {t("version.downloading")} {progress.percent}%
          </p>
        </>
      )}
      {status === "installing" && <p>{t("version.installing")}</p>}
      {status === "error" && <p className="text-destructive">{progress.error}</p>}
      <div className="dialog-actions">
        {status === "idle" &&
          (canInstall ? (
            <button type="button" className="btn-primary" onClick={onInstall}>
              {t("version.updateNow")}
            </button>
          ) : (
            <a className="btn-primary" href={release.url} target="_blank" rel="noopener noreferrer">
              {t("version.viewRelease")}
            </a>
          ))}
        {status === "done" && (
          <button type="button" className="btn-primary" onClick={onRelaunch}>
            {t("version.restartNow")}
          </button>
        )}
        {status === "idle" && (
          <button type="button" className="btn-secondary" onClick={onDismiss}>
            {t("version.dismiss")}
          </button>
        )}
        {status === "error" && (
          <button type="button" className="btn-secondary" onClick={onRetry}>
            {t("version.retry")}
          </button>
        )}
      </div>
    </div>
  );
}

export const PW_BANNER_DISMISSED_KEY = "zelmorvin_pw_banner_dismissed";

export function PasswordBanner({ narrow, onAction, onClose }: { narrow: boolean; onAction: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="banner-password" role="status">
      <span>{t(narrow ? "web.passwordBannerShort" : "web.passwordBanner")}</span>
      <button type="button" className="btn-link" onClick={onAction}>
        {t("web.passwordBannerAction")}
      </button>
      <button type="button" className="banner-close" title={t("common.close")} onClick={onClose}>
        ×
      </button>
    </div>
  );
}

export function PreviewBar({ onConnect }: { onConnect: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="preview-bar">
      <span>{t("preview.banner")}</span>
      <button type="button" onClick={onConnect}>
        {t("preview.connect")}
      </button>
    </div>
  );
}

export function LoadingScreen() {
  return (
    <div className="loading-screen">
      <div className="spinner" />
      <span>Loading...</span>
    </div>
  );
}
