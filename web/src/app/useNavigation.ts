// The shown view and configuration step, kept in step with the location hash.
import { useCallback, useEffect, useState } from "react";
import { onNavigateRequest } from "../platform";
import { buildHashRoute, DEFAULT_CONFIG_STEP, parseHashRoute, VIEW_IDS, type ConfigStep, type ViewId } from "../services/routes";

function setHash(hash: string): void {
  if (hash) {
    if (window.location.hash !== hash) window.location.hash = hash;
  } else if (window.location.hash) {
    // a view without route: drop the hash without a new history entry
    history.replaceState(null, "", window.location.pathname + window.location.search);
  }
}

export function useNavigation() {
  const [initial] = useState(() => parseHashRoute(window.location.hash));
  const [view, setViewState] = useState<ViewId>(initial?.view ?? "chat");
  const [step, setStep] = useState<ConfigStep>(initial?.step ?? DEFAULT_CONFIG_STEP);

  /** Shows a view (and step) and puts its route into the address. */
  const navigate = useCallback((next: ViewId, nextStep?: ConfigStep) => {
    setViewState(next);
    if (nextStep) setStep(nextStep);
    setHash(buildHashRoute(next, nextStep));
  }, []);

  useEffect(() => {
    const onHashChange = () => {
      const route = parseHashRoute(window.location.hash);
      if (!route) return;
      setViewState(route.view);
      if (route.step) setStep(route.step);
    };
    // the organisation editor's window steers this one
    const stopNavigateRequests = onNavigateRequest(({ hash, view: named }) => {
      if (hash) window.location.hash = hash;
      else if (named && (VIEW_IDS as readonly string[]).includes(named)) navigate(named as ViewId);
    });
    window.addEventListener("hashchange", onHashChange);
    return () => {
      window.removeEventListener("hashchange", onHashChange);
      stopNavigateRequests();
    };
  }, [navigate]);

  return { view, step, navigate, showView: setViewState };
}
