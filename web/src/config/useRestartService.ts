// The restart procedure with its overlay phase, for whoever hosts the overlay.
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toastError, toastSuccess } from "../platform";
import { runRestartService, type RestartDeps, type RestartPhase } from "./restartService";

export type RestartInputs = Omit<RestartDeps, "setPhase" | "notifySuccess" | "notifyError" | "t">;

export function useRestartService(inputs: RestartInputs) {
  const { t } = useTranslation();
  const ref = useRef(inputs);
  ref.current = inputs;
  const [phase, setPhase] = useState<RestartPhase | null>(null);

  const restartService = useCallback(
    () =>
      runRestartService({
        ...ref.current,
        setPhase,
        notifySuccess: (text) => void toastSuccess(text),
        notifyError: (text) => void toastError(text),
        t: (key) => t(key),
      }),
    [t],
  );

  return { phase, setPhase, restartService };
}

export type RestartControl = ReturnType<typeof useRestartService>;
