// The feedback form's rules: which images are taken, the multipart body, and reading the answer.

export type FeedbackTab = "bug" | "feature";

export const MAX_IMAGES = 10;
export const MAX_IMAGE_BYTES = 10 * 1024 * 1024;

/** Adds the acceptable images (type image/*, under 10 MiB) and keeps the first ten. */
export function addImages(current: File[], incoming: Iterable<File>): File[] {
  const accepted = [...incoming].filter((file) => file.type.startsWith("image/") && file.size < MAX_IMAGE_BYTES);
  return [...current, ...accepted].slice(0, MAX_IMAGES);
}

export interface FeedbackFields {
  title: string;
  description: string;
  steps: string;
  email: string;
  wechat: string;
  uploadLogs: boolean;
  uploadDebug: boolean;
}

export const EMPTY_FIELDS: FeedbackFields = {
  title: "",
  description: "",
  steps: "",
  email: "",
  wechat: "",
  uploadLogs: true,
  uploadDebug: true,
};

export const submitPath = (tab: FeedbackTab) => (tab === "bug" ? "/api/bug-report" : "/api/feature-request");

export function feedbackForm(tab: FeedbackTab, fields: FeedbackFields, images: File[], captchaParam: string | null): FormData {
  const form = new FormData();
  form.append("title", fields.title.trim());
  form.append("description", fields.description.trim());
  form.append("captcha_verify_param", captchaParam ?? "none");
  for (const image of images) form.append("images", image, image.name);
  if (tab === "bug") {
    form.append("steps", fields.steps.trim());
    form.append("upload_logs", String(fields.uploadLogs));
    form.append("upload_debug", String(fields.uploadDebug));
  }
  form.append("contact_email", fields.email.trim());
  form.append("contact_wechat", fields.wechat.trim());
  return form;
}

/** The saved package's address, only when it stays on the backend that made it. */
export function downloadAddress(base: string, path: unknown): string | undefined {
  if (typeof path !== "string" || !path) return undefined;
  try {
    const address = new URL(base + path);
    return address.origin === new URL(base).origin ? address.href : undefined;
  } catch {
    return undefined;
  }
}

export const packageFileName = (nowMs = Date.now()) => `zelmorvin-feedback-${Math.floor(nowMs / 1000)}.zip`;
