// The welcome step: environment check, a service already running, the custom data
// folder, and the start that prepares a workspace and starts the backend early.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { setStep, type OnboardingState } from "../../onboarding/onboardingState";
import {
  chooseWorkspace,
  earlyBackendStart,
  runEnvironmentCheck,
  type AppWorkspace,
} from "../../onboarding/welcomeActions";
import { invokeDecoded } from "../../api/decode";
import { rootDirInfoShape } from "../../api/commandShapes";
import { errorText, IS_DESKTOP, rootUnread, toastError, toastSuccess } from "../../platform";

export interface WelcomeStepProps {
  state: OnboardingState;
  venvDir: string;
  workspaceApp: AppWorkspace;
  onServiceUp: () => void;
  onConnect: () => void;
  /** The data root changed (to `nowAt`, where the program said): what the page holds is read again; whether it could. */
  onRootChanged: (nowAt?: string) => Promise<boolean>;
}

export function WelcomeStep({ state, venvDir, workspaceApp, onServiceUp, onConnect, onRootChanged }: WelcomeStepProps) {
  const { t } = useTranslation();
  // the environment of the root read last (a read just now renders before it resolves)
  const venv = useRef(venvDir);
  venv.current = venvDir;

  const start = async () => {
    if (IS_DESKTOP) {
      // a data root changed that the page could not read is read again first: nothing starts with the old one's paths
      if (rootUnread() && !(await onRootChanged())) {
        toastError(t("onboarding.welcome.notStartedRootUnread"));
        return;
      }
      const id = await chooseWorkspace(workspaceApp, t("onboarding.defaultWorkspace"));
      if (id) void earlyBackendStart(venv.current, id, onServiceUp);
    }
    setStep("ob-agreement");
  };

  return (
    <div className="flex flex-col gap-3">
      <div>
        <h1 className="text-xl font-semibold">{t("onboarding.welcome.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("onboarding.welcome.desc")}</p>
      </div>
      <EnvironmentCard state={state} />
      {state.detectedService && (
        <div className="card flex flex-col gap-2" data-testid="service-detected">
          <div className="font-medium">{t("onboarding.welcome.serviceDetected")}</div>
          <div className="text-sm">
            {t("onboarding.welcome.serviceDetectedDesc", { version: state.detectedService.version })}
          </div>
          <button type="button" className="btn-secondary self-start" onClick={onConnect}>
            {t("onboarding.welcome.connectExisting")}
          </button>
        </div>
      )}
      <CustomRootPanel onRootChanged={onRootChanged} />
      <button type="button" className="btn-primary self-start" onClick={() => void start()}>
        {t("onboarding.welcome.start")}
      </button>
    </div>
  );
}

function EnvironmentCard({ state }: { state: OnboardingState }) {
  const { t } = useTranslation();
  const check = state.envCheck;
  if (!check && state.envCheckError !== null) {
    return (
      <div className="card onboarding-warning" role="alert" data-testid="env-card">
        <div className="font-medium">{t("onboarding.welcome.envCheckFailed")}</div>
        <div className="text-sm">{state.envCheckError}</div>
        <button type="button" className="btn-secondary self-start" onClick={() => void runEnvironmentCheck()}>
          重新检测环境
        </button>
      </div>
    );
  }
  if (!check) return null;
  const pathLine = `检查路径: ${check.zelmorvinRoot || "(未知)"}`;
  const conflicts = check.conflicts;
  if (conflicts.length === 0) return <p className="text-xs text-muted-foreground">{pathLine}</p>;
  const warning = conflicts.some((text) => text.includes("失败") || text.includes("进程"));
  return (
    <div className={`card ${warning ? "onboarding-warning" : "onboarding-ok"}`} data-testid="env-card">
      <div className="font-medium">{t(warning ? "onboarding.welcome.envWarning" : "onboarding.welcome.envCleaned")}</div>
      <ul className="text-sm">
        {conflicts.map((text) => (
          <li key={text}>{text}</li>
        ))}
      </ul>
      <div className="text-xs">{pathLine}</div>
      <button type="button" className="btn-secondary self-start" onClick={() => void runEnvironmentCheck()}>
        重新检测环境
      </button>
    </div>
  );
}

function CustomRootPanel({ onRootChanged }: { onRootChanged: (nowAt?: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [input, setInput] = useState("");
  const [applied, setApplied] = useState(false);
  const [migrate, setMigrate] = useState(false);
  const [applying, setApplying] = useState(false);
  const [currentRoot, setCurrentRoot] = useState("");

  const toggle = async () => {
    const opening = !open;
    setOpen(opening);
    if (!opening || !IS_DESKTOP) return;
    try {
      const info = await invokeDecoded("get_root_dir_info", {}, rootDirInfoShape);
      setCurrentRoot(info.currentRoot);
      if (info.customRoot !== null) {
        setInput(info.customRoot);
        setApplied(true);
      }
    } catch {
      // the panel works without the current value
    }
  };

  const apply = async (path: string | null) => {
    setApplying(true);
    try {
      const info = await invokeDecoded("set_custom_root_dir", { path, migrate: path === null ? false : migrate }, rootDirInfoShape);
      setCurrentRoot(info.currentRoot);
      if (path === null) {
        setInput("");
        setApplied(false);
        toastSuccess(`${t("onboarding.welcome.customRootDefault")}: ${info.currentRoot}`);
      } else {
        setApplied(true);
        toastSuccess(t("onboarding.welcome.customRootApplied", { path: info.currentRoot }));
      }
      // the old root's check no longer holds, whether or not the page could read the new one
      void runEnvironmentCheck({ rootChanged: true });
      await onRootChanged(info.currentRoot);
    } catch (error) {
      toastError(errorText(error));
    } finally {
      setApplying(false);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <button type="button" className="btn-link self-start text-sm" aria-expanded={open} onClick={() => void toggle()}>
        {t("onboarding.welcome.customRootToggle")}
      </button>
      {open && (
        <div className="card flex flex-col gap-2" data-testid="custom-root">
          <p className="text-xs text-muted-foreground">{t("onboarding.welcome.customRootHint")}</p>
          {currentRoot && <p className="text-xs">{`${t("onboarding.welcome.customRootCurrent")}: ${currentRoot}`}</p>}
          <div className="flex gap-2">
            <input
              className="login-input flex-1"
              placeholder={t("onboarding.welcome.customRootPlaceholder")}
              value={input}
              onChange={(event) => {
                setInput(event.target.value);
                setApplied(false);
              }}
            />
            <button
              type="button"
              className="btn-primary"
              disabled={!input.trim() || applied || applying}
              onClick={() => void apply(input.trim())}
            >
              {applying ? <span className="spinner" /> : t("onboarding.welcome.customRootApply")}
            </button>
          </div>
          <label className="flex items-center gap-2 text-xs">
            <input type="checkbox" checked={migrate} onChange={(event) => setMigrate(event.target.checked)} />
            {t("onboarding.welcome.customRootMigrate")}
          </label>
          {applied && input.trim() && (
            <button type="button" className="btn-link self-start text-xs" onClick={() => void apply(null)}>
              {t("onboarding.welcome.customRootDefault")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
