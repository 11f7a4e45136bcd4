// What a workspace restore did: all files back, or some of them skipped (with why),
// which the data card shows as a warning, never as a plain success.
import { TriangleAlert } from "lucide-react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { shownList, maybe, textField } from "../../api/shapes";

const skippedShape = z.object({ name: z.string(), reason: textField() });

/** The restore command's answer; the partial-restore keys are optional, so older answers still read. */
export const importShape = z
  .looseObject({
    status: maybe.text,
    restored_count: maybe.number,
    // at most the first hundred; skipped_count is the total
    skipped: shownList(skippedShape),
    skipped_count: maybe.number,
  })
  .nullish();

export interface RestoreOutcome {
  restored: number;
  skipped: z.output<typeof skippedShape>[];
  /** Skipped entries the answer does not list. */
  unlisted: number;
}

/** The outcome of a restore answer; a restore that skipped anything is partial. */
export function restoreOutcome(answer: z.output<typeof importShape>): RestoreOutcome & { partial: boolean } {
  const skipped = answer?.skipped ?? [];
  const total = Math.max(answer?.skipped_count ?? 0, skipped.length);
  return {
    restored: answer?.restored_count ?? 0,
    skipped,
    unlisted: total - skipped.length,
    partial: answer?.status === "partial" || total > 0,
  };
}

/** The warning of a partial restore: what came back, and each skipped name with its reason. */
export function PartialRestore({ outcome }: { outcome: RestoreOutcome }) {
  const { t } = useTranslation();
  const total = outcome.skipped.length + outcome.unlisted;
  return (
    <div role="alert" data-testid="restore-partial" className="flex flex-col gap-1 rounded bg-[var(--warn-bg)] px-2 py-1 text-sm text-[var(--warn)]">
      <strong className="flex items-center gap-1">
        <TriangleAlert size={14} aria-hidden />
        {t("adv.backupImportPartial", { count: outcome.restored, skipped: total })}
      </strong>
      {outcome.skipped.length > 0 && (
        <ul className="list-disc pl-5 font-mono text-xs">
          {outcome.skipped.map((entry, index) => (
            <li key={`${index}:${entry.name}`}>
              {entry.name}
              {entry.reason && <span className="font-sans"> — {entry.reason}</span>}
            </li>
          ))}
        </ul>
      )}
      {outcome.unlisted > 0 && <span className="text-xs">{t("adv.backupImportSkippedMore", { count: outcome.unlisted })}</span>}
    </div>
  );
}
