// The outside captcha service that the backend may ask for before a report is sent.

/** The service's own page script, loaded from its content network. */
export const CAPTCHA_SCRIPT_URL = "https://o.alicdn.com/captcha-frontend/aliyunCaptcha/AliyunCaptcha.js";
export const CAPTCHA_ELEMENT_ID = "aliyun-captcha-element";
export const SUBMIT_BUTTON_ID = "feedback-submit-btn";

export interface CaptchaInstance {
  destroy?: () => void;
}

export interface CaptchaOptions {
  SceneId: string;
  prefix: string;
  mode: "popup";
  element: string;
  button: string;
  captchaVerifyCallback: (param: string) => Promise<{ captchaResult: boolean; bizResult: boolean }>;
  onBizResultCallback: () => void;
  getInstance: (instance: CaptchaInstance) => void;
  language: "cn" | "en";
}

declare global {
  interface Window {
    initAliyunCaptcha?: (options: CaptchaOptions) => void;
  }
}

const TOP_LAYER = "2147483647";
const POPUP_NAME = /captcha|slidetounlock|nc[-_]|sm[-_]/i;

function raise(element: HTMLElement) {
  element.style.setProperty("z-index", TOP_LAYER, "important");
  element.style.setProperty("pointer-events", "auto", "important");
}

const nameOf = (element: Element) => `${element.id} ${typeof element.className === "string" ? element.className : ""}`;

/** Keeps the service's popups (added directly under the body) above the dialog and clickable; returns the stop. */
export function keepCaptchaOnTop(): () => void {
  for (const child of Array.from(document.body.children)) {
    if (child instanceof HTMLElement && /captcha/i.test(nameOf(child))) raise(child);
  }
  const observer = new MutationObserver((records) => {
    for (const record of records)
      for (const node of Array.from(record.addedNodes)) {
        if (node instanceof HTMLElement && POPUP_NAME.test(nameOf(node))) raise(node);
      }
  });
  observer.observe(document.body, { childList: true });
  return () => observer.disconnect();
}

/** True inside the service's own elements, whose clicks must not close the dialog. */
export function isInsideCaptcha(target: EventTarget | null): boolean {
  for (let element = target instanceof Element ? target : null; element; element = element.parentElement) {
    const className = typeof element.className === "string" ? element.className : "";
    if (className.includes("aliyunCaptcha") || element.id.includes("aliyunCaptcha") || element.id.includes("aliyun-captcha"))
      return true;
  }
  return false;
}

export const captchaLanguage = (): "cn" | "en" => (document.documentElement.lang.startsWith("zh") ? "cn" : "en");
