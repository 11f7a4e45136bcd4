// Shown instead of Start when the data root has no backend: "not installed", with an Install
// action that runs the setup's install task and shows its progress.
import { useTranslation } from "react-i18next";
import { indexUnreachable, lastLines } from "../../onboarding/backendInstall";
import { toastSuccess } from "../../platform";
import { PipProgressView } from "../../onboarding/TaskRow";
import type { BackendInstall } from "./useBackendInstall";

/** The language key of what each phase of the install says. */
const PHASE_TEXT = { venv: "status.creatingVenv", pip: "status.installingBackend" } as const;

export function BackendInstallCard({ backend, onInstalled }: { backend: BackendInstall; onInstalled: () => void }) {
  const { t } = useTranslation();
  const installing = backend.phase !== null;
  const install = async () => {
    if (await backend.install()) {
      toastSuccess(t("status.installDone"));
      onInstalled();
    }
  };
  return (
    <div className="card flex flex-col gap-2" role="alert" data-testid="backend-not-installed" style={{ borderColor: "var(--warning)" }}>
      <div className="flex flex-wrap items-center gap-3">
        <span>⚠</span>
        <div className="flex-1">
          <div className="font-semibold">{t("status.backendNotInstalled")}</div>
          <div className="text-muted-foreground text-sm">{t("status.backendNotInstalledHint")}</div>
        </div>
        <button type="button" className="btn-primary" disabled={installing} onClick={() => void install()}>
          {installing && <span className="spinner" />}
          {t("status.install")}
        </button>
      </div>
      {installing && (
        <div className="text-sm" data-testid="install-progress">
          <div>{t(PHASE_TEXT[backend.phase!])}</div>
          {backend.pip && <PipProgressView pip={backend.pip} />}
        </div>
      )}
      {!installing && backend.error && (
        <div className="text-sm" style={{ color: "var(--err)" }}>
          <div>{t("status.installFailed")}</div>
          {indexUnreachable(backend.error) && <div data-testid="install-cause">{t("status.indexUnreachable")}</div>}
          <pre className="onboarding-reason">{lastLines(backend.error)}</pre>
        </div>
      )}
    </div>
  );
}
