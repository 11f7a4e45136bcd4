// Sets the captcha up in front of the submit button while the dialog is open and the backend asks for it.
import { useEffect, useRef } from "react";
import {
  CAPTCHA_ELEMENT_ID,
  CAPTCHA_SCRIPT_URL,
  captchaLanguage,
  keepCaptchaOnTop,
  SUBMIT_BUTTON_ID,
  type CaptchaInstance,
} from "./captcha";

export interface CaptchaConfig {
  sceneId: string;
  prefix: string;
}

const FIRST_TRY_MS = 150;
const SCRIPT_PENDING_RETRY_MS = 300;
const AFTER_LOAD_MS = 200;

/** Returns the stored verification parameter (null until the user passed the check). */
export function useCaptcha(config: CaptchaConfig | null, onVerified: () => void) {
  const param = useRef<string | null>(null);
  const verified = useRef(onVerified);
  verified.current = onVerified;

  useEffect(() => {
    if (!config) return;
    const stopWatch = keepCaptchaOnTop();
    let instance: CaptchaInstance | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let active = true;
    const later = (ms: number) => {
      if (active) timer = setTimeout(attempt, ms);
    };
    function attempt() {
      if (!active) return;
      const init = window.initAliyunCaptcha;
      if (typeof init === "function") {
        const container = document.getElementById(CAPTCHA_ELEMENT_ID);
        if (container) container.innerHTML = "";
        try {
          init({
            SceneId: config!.sceneId,
            prefix: config!.prefix,
            mode: "popup",
            element: `#${CAPTCHA_ELEMENT_ID}`,
            button: `#${SUBMIT_BUTTON_ID}`,
            captchaVerifyCallback: async (verifyParam) => {
              param.current = verifyParam;
              return { captchaResult: true, bizResult: true };
            },
            onBizResultCallback: () => verified.current(),
            getInstance: (created) => {
              instance = created;
            },
            language: captchaLanguage(),
          });
        } catch {
          // the form stays usable; the service's own popup reports its problems
        }
        return;
      }
      if (document.querySelector(`script[src="${CAPTCHA_SCRIPT_URL}"]`)) {
        later(SCRIPT_PENDING_RETRY_MS);
        return;
      }
      const script = document.createElement("script");
      script.src = CAPTCHA_SCRIPT_URL;
      script.async = true;
      script.onload = () => later(AFTER_LOAD_MS);
      document.head.appendChild(script);
    }
    later(FIRST_TRY_MS);
    return () => {
      active = false;
      if (timer) clearTimeout(timer);
      stopWatch();
      try {
        instance?.destroy?.();
      } catch {
        // already gone
      }
      param.current = null;
    };
  }, [config]);

  return param;
}
