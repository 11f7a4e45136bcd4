// The feedback dialog: a bug report or a feature request with screenshots, sent through the
// backend, with the captcha in front of the submit button when the backend asks for it.
import { X } from "lucide-react";
import { z } from "zod";
import { useEffect, useRef, useState, type DragEvent } from "react";
import { useTranslation } from "react-i18next";
import { getJson } from "../../api/decode";
import { anyObject, maybe } from "../../api/shapes";
import { downloadFile, errorText, reasonInAnswer, showInFolder } from "../../platform";
import { requestErrorText } from "../../ui/actionError";
import { sendWrite } from "../../api/backendWrite";
import { timeLimit } from "../../platform/timeLimit";
import { CAPTCHA_ELEMENT_ID, isInsideCaptcha, SUBMIT_BUTTON_ID } from "./captcha";
import {
  addImages,
  downloadAddress,
  EMPTY_FIELDS,
  feedbackForm,
  packageFileName,
  submitPath,
  type FeedbackFields,
  type FeedbackTab,
} from "./feedbackModel";
import { useCaptcha, type CaptchaConfig } from "./useCaptcha";

const submitAnswerShape = z.object({
  status: maybe.text,
  download_url: maybe.text,
  report_id: z.union([z.string(), z.number()]).transform(String).optional().catch(undefined),
});

export interface BugReportDialogProps {
  httpApiBase: string;
  onClose: () => void;
}

interface Result {
  ok: boolean;
  msg: string;
  downloadUrl?: string;
}

const OPEN_TIMEOUT_MS = 5000;
const SUBMIT_TIMEOUT_MS = 60_000;
const fieldClass = "w-full rounded-md border bg-transparent px-2 py-1.5 text-sm";

const getObject = (url: string) => getJson(url, anyObject, OPEN_TIMEOUT_MS);

export default function BugReportDialog({ httpApiBase: base, onClose }: BugReportDialogProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<FeedbackTab>("bug");
  const [fields, setFields] = useState<FeedbackFields>(EMPTY_FIELDS);
  const [images, setImages] = useState<File[]>([]);
  const [previews, setPreviews] = useState<string[]>([]);
  const [systemInfo, setSystemInfo] = useState<Record<string, unknown> | null>(null);
  const [systemOpen, setSystemOpen] = useState(false);
  const [captcha, setCaptcha] = useState<CaptchaConfig | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const captchaParam = useCaptcha(captcha, () => void submit());

  useEffect(() => {
    getObject(`${base}/api/system-info`).then(setSystemInfo, () => setSystemInfo(null));
    getObject(`${base}/api/feedback-config`).then(
      (config) => {
        const sceneId = config.captcha_scene_id;
        const prefix = config.captcha_prefix;
        if (typeof sceneId === "string" && sceneId && typeof prefix === "string" && prefix) setCaptcha({ sceneId, prefix });
      },
      () => {},
    );
  }, [base]);

  useEffect(() => {
    const urls = images.map((image) => URL.createObjectURL(image));
    setPreviews(urls);
    return () => urls.forEach((url) => URL.revokeObjectURL(url));
  }, [images]);

  const set = (patch: Partial<FeedbackFields>) => setFields((current) => ({ ...current, ...patch }));
  const blank = !fields.title.trim() || !fields.description.trim();
  const bug = tab === "bug";

  async function submit() {
    if (blank || (captcha && !captchaParam.current)) return;
    setSubmitting(true);
    setResult(null);
    try {
      const form = feedbackForm(tab, fields, images, captchaParam.current);
      // a report kept by the service but not uploaded is a state of the report's own, not a refusal
      const response = await sendWrite(`${base}${submitPath(tab)}`, { body: form, signal: timeLimit(SUBMIT_TIMEOUT_MS) }, { states: ["upload_failed"] });
      // any answer but a failed upload counts as sent; its fields are shown only when they read
      const json: unknown = await response.json().catch(() => ({}));
      const answer = submitAnswerShape.safeParse(json).data ?? submitAnswerShape.parse({});
      if (answer.status === "upload_failed") {
        // why the upload failed, in the service's words where it gave some
        const why = reasonInAnswer(json);
        setResult({
          ok: false,
          msg: why ? t("feedback.uploadFailedSaved", { error: why }) : t("feedback.uploadFailedSavedNoReason"),
          downloadUrl: downloadAddress(base, answer.download_url),
        });
      } else {
        setResult({ ok: true, msg: t(bug ? "bugReport.submitSuccess" : "featureRequest.submitSuccess", { id: answer.report_id }) });
        setFields((current) => ({ ...EMPTY_FIELDS, uploadLogs: current.uploadLogs, uploadDebug: current.uploadDebug }));
        setImages([]);
      }
    } catch (error) {
      setResult({ ok: false, msg: requestErrorText(error, t) || t("feedback.uploadFailedNetwork") });
    } finally {
      captchaParam.current = null;
      setSubmitting(false);
    }
  }

  const downloadPackage = async (url: string) => {
    setDownloading(true);
    try {
      const path = await downloadFile(url, packageFileName());
      await showInFolder(path);
    } catch (error) {
      const message = errorText(error);
      setResult((current) => current && { ...current, msg: `${current.msg}\n${t("feedback.downloadFailed", { error: message })}` });
    } finally {
      setDownloading(false);
    }
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setImages((current) => addImages(current, event.dataTransfer.files));
  };
  const close = () => {
    setResult(null);
    onClose();
  };

  return (
    <>
      <div className="dialog-overlay" data-testid="feedback-overlay" onClick={(event) => !isInsideCaptcha(event.target) && close()} />
      <div
        className="dialog-panel dialog-body flex flex-col gap-3"
        role="dialog"
        aria-modal="true"
        aria-label={bug ? t("bugReport.title") : t("featureRequest.title")}
        style={{ maxWidth: 520, width: "100%" }}
      >
        <div className="flex items-center justify-between">
          <h2 className="dialog-title">{bug ? t("bugReport.title") : t("featureRequest.title")}</h2>
          <button type="button" aria-label={t("common.cancel")} onClick={close}>
            <X size={16} />
          </button>
        </div>
        <div className="flex gap-2" role="tablist">
          {(["bug", "feature"] as const).map((entry) => (
            <button
              key={entry}
              type="button"
              role="tab"
              aria-selected={tab === entry}
              className={`rounded-md px-3 py-1 text-sm ${tab === entry ? "bg-[var(--nav-active)] font-semibold" : ""}`}
              onClick={() => {
                setTab(entry);
                setResult(null);
              }}
            >
              {entry === "bug" ? t("bugReport.tabBug") : t("featureRequest.tabFeature")}
            </button>
          ))}
        </div>

        <div className="flex flex-col gap-3 overflow-y-auto pr-1" style={{ maxHeight: "calc(85vh - 180px)" }}>
          <label className="flex flex-col gap-1 text-sm">
            <span>
              {bug ? t("bugReport.titleLabel") : t("featureRequest.nameLabel")} <span className="text-[var(--danger)]">*</span>
            </span>
            <input
              className={fieldClass}
              maxLength={200}
              value={fields.title}
              placeholder={bug ? t("bugReport.titlePlaceholder") : t("featureRequest.namePlaceholder")}
              onChange={(event) => set({ title: event.target.value })}
            />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            <span>
              {bug ? t("bugReport.descLabel") : t("featureRequest.descLabel")} <span className="text-[var(--danger)]">*</span>
            </span>
            <textarea
              className={fieldClass}
              rows={3}
              value={fields.description}
              placeholder={bug ? t("bugReport.descPlaceholder") : t("featureRequest.descPlaceholder")}
              onChange={(event) => set({ description: event.target.value })}
            />
          </label>
          {bug && (
            <label className="flex flex-col gap-1 text-sm">
              {t("bugReport.stepsLabel")}
              <textarea
                className={fieldClass}
                rows={2}
                value={fields.steps}
                placeholder={t("bugReport.stepsPlaceholder")}
                onChange={(event) => set({ steps: event.target.value })}
              />
            </label>
          )}
          <div className="flex flex-col gap-1 text-sm">
            <span>
              {t("featureRequest.contactLabel")}
              {bug && <span className="ml-1 text-xs text-muted-foreground">{t("bugReport.contactHint")}</span>}
            </span>
            <div className="flex gap-2">
              <input
                className={fieldClass}
                value={fields.email}
                placeholder={t("featureRequest.emailPlaceholder")}
                onChange={(event) => set({ email: event.target.value })}
              />
              <input
                className={fieldClass}
                value={fields.wechat}
                placeholder={t("featureRequest.wechatPlaceholder")}
                onChange={(event) => set({ wechat: event.target.value })}
              />
            </div>
          </div>
          <div className="flex flex-col gap-1 text-sm">
            {bug ? t("bugReport.images") : t("featureRequest.attachments")}
            <div
              role="button"
              tabIndex={0}
              data-testid="feedback-drop-zone"
              className="rounded-md border border-dashed p-3 text-center text-xs text-muted-foreground"
              onClick={() => fileInput.current?.click()}
              onDragOver={(event) => event.preventDefault()}
              onDrop={onDrop}
            >
              {t("bugReport.imageDropHint")}
            </div>
            <input
              ref={fileInput}
              type="file"
              accept="image/*"
              multiple
              hidden
              data-testid="feedback-image-input"
              onChange={(event) => {
                const chosen = event.target.files;
                if (chosen) setImages((current) => addImages(current, Array.from(chosen)));
                event.target.value = "";
              }}
            />
            {images.length > 0 && (
              <div className="flex flex-wrap gap-2" data-testid="feedback-previews">
                {previews.map((url, index) => (
                  <div key={url} className="relative" style={{ width: 56, height: 56 }}>
                    <img src={url} alt={images[index]?.name ?? ""} className="h-full w-full rounded object-cover" />
                    <button
                      type="button"
                      aria-label={`remove ${images[index]?.name ?? ""}`}
                      className="absolute -top-1 -right-1 rounded-full bg-black/60 text-white"
                      onClick={() => setImages((current) => current.filter((_, position) => position !== index))}
                    >
                      <X size={12} />
                    </button>
                  </div>
                ))}
              </div>
            )}
          </div>
          {bug && (
            <div className="flex flex-col gap-1 text-sm">
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={fields.uploadLogs} onChange={(event) => set({ uploadLogs: event.target.checked })} />
                {t("bugReport.uploadLogs")}
              </label>
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={fields.uploadDebug} onChange={(event) => set({ uploadDebug: event.target.checked })} />
                {t("bugReport.uploadDebug")}
              </label>
              <p className="text-xs text-muted-foreground">{t("bugReport.debugWarning")}</p>
            </div>
          )}
          {bug && systemInfo && (
            <div className="text-sm">
              <button type="button" className="text-left" onClick={() => setSystemOpen((open) => !open)}>
                {`${systemOpen ? "▾ " : "▸ "}${t("bugReport.systemInfo")}`}
              </button>
              {systemOpen && (
                <pre className="mt-1 overflow-auto rounded bg-[var(--bg-subtle)] p-2 text-xs" style={{ maxHeight: 128 }}>
                  {JSON.stringify(systemInfo, null, 2)}
                </pre>
              )}
            </div>
          )}
          <div id={CAPTCHA_ELEMENT_ID} />
          {result && (
            <div
              role="status"
              data-testid="feedback-result"
              className="rounded-md px-3 py-2 text-sm whitespace-pre-wrap"
              style={result.ok ? { background: "var(--ok-bg)", color: "var(--ok)" } : { background: "var(--err-bg)", color: "var(--err)" }}
            >
              {result.msg}
              {!result.ok && result.downloadUrl && (
                <div className="mt-2">
                  <button
                    type="button"
                    className="btn-secondary text-xs"
                    disabled={downloading}
                    onClick={() => void downloadPackage(result.downloadUrl!)}
                  >
                    {downloading ? t("feedback.downloading") : t("feedback.saveLocal")}
                  </button>
                </div>
              )}
            </div>
          )}
        </div>

        <div className="dialog-actions">
          <button type="button" className="btn-secondary" onClick={close}>
            {t("common.cancel")}
          </button>
          <button
            type="button"
            id={SUBMIT_BUTTON_ID}
            className="btn-primary"
            disabled={submitting || blank}
            onClick={() => void submit()}
          >
            {submitting ? t("bugReport.submitting") : bug ? t("bugReport.submit") : t("featureRequest.submit")}
          </button>
        </div>
      </div>
    </>
  );
}
