// What the agent step does at once: persona import, template download, memory review.
import type { TFunction } from "i18next";
import { i18n } from "../../i18n";
import { z } from "zod";
import {
  apiFetch,
  downloadBlob,
  errorText,
  IS_DESKTOP,
  saveFileDialog,
  showInFolder,
  toastError,
  toastSuccess,
  writeTextFile,
} from "../../platform";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { maybe } from "../../api/shapes";
import { reviewNumbers, reviewSummary } from "../../config/personas";
import { timeLimit } from "../../platform/timeLimit";
import { requestErrorText, requestFailureText } from "../../ui/actionError";

const importAnswerShape = z.object({ persona_id: maybe.text });

/** Posts the chosen ".md" file; answers the imported persona id, or null. */
export async function importPersona(t: TFunction, apiBaseUrl: string, file: File): Promise<string | null> {
  try {
    const form = new FormData();
    form.append("file", file);
    const answer = await sendWriteDecoded(`${apiBaseUrl}/api/identity/persona/import`, importAnswerShape, { body: form });
    if (!answer.persona_id) return null;
    toastSuccess(t("config.personaImportSuccess", { name: answer.persona_id }));
    return answer.persona_id;
  } catch (error) {
    toastError(`${t("config.personaImportError")}: ${requestErrorText(error, t)}`);
    return null;
  }
}

const TEMPLATE_NAME = "persona_template.md";

/**
 * Desktop: the template is written only to the path the save dialog returned.
 * Elsewhere it is offered as a browser download.
 */
export async function downloadPersonaTemplate(t: TFunction, apiBaseUrl: string): Promise<void> {
  let text: string;
  try {
    text = await (await apiFetch(`${apiBaseUrl}/api/identity/persona/template`)).text();
  } catch (error) {
    toastError(requestFailureText(t("config.personaTemplateError"), error, t));
    return;
  }
  try {
    if (IS_DESKTOP) {
      const path = await saveFileDialog({
        title: t("config.personaTemplateSaveTitle"),
        defaultPath: TEMPLATE_NAME,
        filters: [{ name: "Markdown", extensions: ["md"] }],
      });
      if (!path) return;
      await writeTextFile(path, text);
      toastSuccess(t("config.personaTemplateSaved", { path }), {
        duration: 8000,
        action: { label: t("config.personaOpenFolder"), onClick: () => void showInFolder(path) },
      });
      return;
    }
    downloadBlob(TEMPLATE_NAME, new Blob([text], { type: "text/markdown;charset=utf-8" }));
    toastSuccess(t("config.personaTemplateDownloaded"));
  } catch (error) {
    // the save dialog and the file write fail with the program's own words
    toastError(errorText(error) || "Download failed");
  }
}

export async function reviewMemories(apiBaseUrl: string): Promise<void> {
  try {
    const response = await sendWrite(`${apiBaseUrl}/api/memories/review`, { signal: timeLimit(180_000) });
    const numbers = reviewNumbers(await response.json());
    if (numbers) toastSuccess(reviewSummary(numbers));
    else toastError(i18n.t("memory.reviewBadAnswer"));
  } catch (error) {
    toastError(requestFailureText(i18n.t("memory.reviewStartFailed"), error));
  }
}
