// Boot order of the page. Each step stands on the ones before it.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { TooltipProvider } from "@radix-ui/react-tooltip";
import { ensureTimeoutSignal } from "./boot/timeoutSignal";
import { removeBootCardAfterRender, wireBootCard } from "./boot/bootCard";
import { installGlobalErrorCapture } from "./boot/errorCapture";
import { activateFontStylesheet } from "./boot/fonts";
import { ErrorBoundary, GuardedPageToaster } from "./boot/ErrorBoundary";
import { initI18n } from "./i18n";
import { initTheme, logger } from "./platform";
import { installContextMenu } from "./platform/contextMenu";
import { installExternalLinkHandler } from "./platform/externalLinks";
import { DESKTOP_SHELL_NAME } from "./platform/mode";
import App from "./App";
import PetView, { isPetPath } from "./views/pet/PetView";
import "./styles/index.css";

ensureTimeoutSignal();
void import("./platform/localFetch").then((module) => module.installLocalFetchOverride());
initTheme();
installGlobalErrorCapture();
logger.info("Boot", "Application starting", {
  platform: DESKTOP_SHELL_NAME,
  userAgent: navigator.userAgent.slice(0, 120),
});
wireBootCard();
installContextMenu();
installExternalLinkHandler();
activateFontStylesheet();
initI18n();

const isPetPage = isPetPath(window.location.pathname);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    {/* the page ends above the strip the toasts stand in */}
    <div className="page-frame">
      <ErrorBoundary>
        {isPetPage ? (
          <PetView />
        ) : (
          <TooltipProvider delayDuration={300}>
            <App />
          </TooltipProvider>
        )}
      </ErrorBoundary>
    </div>
    <GuardedPageToaster />
  </StrictMode>,
);
removeBootCardAfterRender();
