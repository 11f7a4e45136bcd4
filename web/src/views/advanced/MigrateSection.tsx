// Moving the whole data root to another folder, after a read-only check of the target.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { invokeDecoded } from "../../api/decode";
import { rootDirInfoShape, type RootDirInfo } from "../../api/commandShapes";
import { answerList, shownList } from "../../api/shapes";
import {
  errorText,
  openFileDialog,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../../platform";
import { Section } from "../../config/EnvFields";
import { sizeTextOfMb } from "../../ui/sizeText";
import type { ReadFailureTold } from "../../platform";
import { moveMessage } from "./moveMessage";


/**
 * A move's answer: the new root, the items it moved, and what stayed where it was (the target's own items kept in their
 * place, links left in the old folder), so the user learns where those are. The move has happened
 * whatever that list holds, so an unreadable list never turns it into a failure.
 */
const moveAnswerShape = rootDirInfoShape.extend({
  moved: shownList(z.string()).catch([]),
  kept: shownList(z.object({ path: z.string(), reason: z.string() })).catch([]),
  // the command-line registration made again at the new root, with the shell profiles it changed
  registration: z.string().optional().catch(undefined),
});

const preflightShape = z.object({
  sourcePath: z.string().catch(""),
  sourceSizeMb: z.number().catch(0),
  targetPath: z.string().catch(""),
  targetFreeMb: z.number().catch(0),
  entries: answerList(
    z.object({ name: z.string(), sizeMb: z.number().catch(0), existsAtTarget: z.boolean().catch(false), isDir: z.boolean().catch(false) }),
  ).catch([]),
  canMigrate: z.boolean(),
  reason: z.string().catch(""),
});

type MigratePreflightInfo = z.output<typeof preflightShape>;

export interface MigrateSectionProps {
  roots: RootDirInfo | null;
  setRoots: (roots: RootDirInfo) => void;
  askConfirm: (message: string, onConfirm: () => void) => void;
  /** Reads again what the page holds from the data root, now at `nowAt` (its failure is told there); whether it could. */
  rootMoved: (told?: ReadFailureTold, nowAt?: string | null) => Promise<boolean>;
  restartService: () => Promise<void>;
  busy: boolean;
}

export function MigrateSection(props: MigrateSectionProps) {
  const { t } = useTranslation();
  const [target, setTarget] = useState("");
  const [preflight, setPreflight] = useState<MigratePreflightInfo | null>(null);
  const [migrating, setMigrating] = useState(false);
  const locked = migrating || props.busy;

  const editTarget = (text: string) => {
    setTarget(text);
    setPreflight(null);
  };

  const browse = async () => {
    try {
      const picked = await openFileDialog({ directory: true, title: t("adv.migrateTargetPath") });
      if (typeof picked === "string") editTarget(picked);
    } catch (error) {
      toastError(errorText(error));
    }
  };

  const check = async () => {
    setMigrating(true);
    try {
      setPreflight(await invokeDecoded("preflight_migrate_root", { targetPath: target.trim() }, preflightShape));
    } catch (error) {
      setPreflight(null);
      toastError(errorText(error));
    } finally {
      setMigrating(false);
    }
  };

  const move = async (path: string | null, failure: (error: string) => string) => {
    setMigrating(true);
    const loading = toastLoading(t("adv.migrateBusy"));
    try {
      const { kept, registration, moved, ...roots } = await invokeDecoded("set_custom_root_dir", { path, migrate: true }, moveAnswerShape);
      props.setRoots(roots);
      setPreflight(null);
      if (path === null) setTarget("");
      // the page's read of the new place comes first: the move is told once, with what it found
      let unread: string | undefined;
      // a failure the page got past (a read landed meanwhile, or it holds that root) is no unread place
      if (await props.rootMoved((reason) => void (unread = reason), roots.currentRoot)) unread = undefined;
      toastDismiss(loading);
      const told = moveMessage({ ...roots, moved, kept, registration, unread }, t);
      const stay = kept.length || !told.readable ? 30_000 : registration?.trim() ? 12_000 : undefined;
      if (told.readable) toastSuccess(told.title, { description: told.description, duration: stay });
      else toastError(told.title, { description: told.description, duration: stay });
      // a service started where the data cannot be read would fail for the same reason
      if (told.readable) await props.restartService().catch((error: unknown) => toastError(errorText(error)));
    } catch (error) {
      toastDismiss(loading);
      toastError(failure(errorText(error)));
    } finally {
      setMigrating(false);
    }
  };

  const start = () => {
    if (!preflight) return;
    const path = target.trim();
    props.askConfirm(t("adv.migrateConfirm", { from: preflight.sourcePath, to: preflight.targetPath }), () =>
      void move(path, (error) => t("adv.migrateFailed", { error })),
    );
  };

  const resetDefault = () => props.askConfirm(t("adv.migrateResetConfirm"), () => void move(null, (error) => error));

  return (
    <Section title={t("adv.migrateTitle")} subtitle={t("adv.migrateHint")}>
      <div className="text-sm">
        {t("adv.migrateCurrentPath")}: <span className="font-mono break-all">{props.roots?.currentRoot || "—"}</span>
      </div>
      <div className="flex flex-wrap gap-2">
        <input
          className="login-input flex-1"
          aria-label={t("adv.migrateTargetPath")}
          value={target}
          disabled={props.busy}
          placeholder={t("adv.migrateTargetPlaceholder")}
          onChange={(event) => editTarget(event.target.value)}
        />
        <button type="button" className="btn-secondary" disabled={locked} onClick={() => void browse()}>
          {t("adv.migrateBrowse")}
        </button>
        <button type="button" className="btn-secondary" disabled={locked || !target.trim()} onClick={() => void check()}>
          {migrating ? t("adv.migrateChecking") : t("adv.migrateCheck")}
        </button>
      </div>
      {preflight && (
        <div className="card flex flex-col gap-1 text-sm" data-testid="migrate-preflight">
          <div>
            {t("adv.migrateSourceSize")}: {sizeTextOfMb(preflight.sourceSizeMb)}
          </div>
          <div>
            {t("adv.migrateTargetFree")}: {sizeTextOfMb(preflight.targetFreeMb)}
          </div>
          {preflight.entries.length > 0 && (
            <>
              <div>{t("adv.migrateEntries")}</div>
              {preflight.entries.map((entry) => (
                <div key={entry.name} className="flex justify-between gap-2 font-mono text-xs">
                  <span>
                    {entry.isDir ? "📁" : "📄"} {entry.name}
                    {entry.existsAtTarget && ` (${t("adv.migrateConflictHint")})`}
                  </span>
                  <span>{sizeTextOfMb(entry.sizeMb)}</span>
                </div>
              ))}
            </>
          )}
          <div data-testid="migrate-reason" style={{ color: preflight.canMigrate ? "var(--muted)" : "var(--danger)" }}>
            {preflight.reason}
          </div>
        </div>
      )}
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-primary" disabled={locked || !preflight?.canMigrate} onClick={start}>
          {migrating ? t("adv.migrateBusy") : t("adv.migrateStart")}
        </button>
        {props.roots?.customRoot && (
          <button type="button" className="btn-secondary" disabled={locked} onClick={resetDefault}>
            {t("adv.migrateResetDefault")}
          </button>
        )}
      </div>
    </Section>
  );
}
