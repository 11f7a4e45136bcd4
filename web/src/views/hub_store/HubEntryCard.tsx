// One listing entry of a hub store, ending with its install button.
import { Star } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { HubEntry, StoreSpec } from "../../api/hubStore";

interface Props {
  spec: StoreSpec;
  entry: HubEntry;
  busy: boolean;
  repoUrl: string;
  onInstall: () => void;
}

const TRUST_KEYS = { official: "trustOfficial", certified: "trustCertified", community: "trustCommunity" } as const;

export function HubEntryCard({ spec, entry, busy, repoUrl, onInstall }: Props) {
  const { t } = useTranslation();
  const k = (key: string, options?: Record<string, unknown>) => t(`${spec.ns}.${key}`, options ?? {});
  const skills = spec.kind === "skills";
  const corner = skills ? k(TRUST_KEYS[entry.trustLevel]) : entry.featured ? k("featured") : "";

  return (
    <div className="card relative flex flex-col gap-2" data-testid="hub-entry">
      {corner && (
        <span className="absolute right-3 top-3 rounded-full bg-black/5 px-2 text-xs" data-testid="hub-corner">
          {corner}
        </span>
      )}
      <h3 className={skills ? "pr-16 font-mono font-semibold" : "pr-16 font-semibold"}>{entry.name}</h3>
      <p className="text-sm text-muted-foreground">{entry.description.slice(0, 120) || k("noDesc")}</p>
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-muted-foreground">
        <span>{k(skills ? "installs" : "downloads", { count: entry.count })}</span>
        {entry.rating > 0 && (
          <span className="inline-flex items-center gap-0.5">
            <Star size={12} /> {entry.rating.toFixed(1)}
          </span>
        )}
        {skills && entry.stars > 0 && <span>{entry.stars} stars</span>}
        {entry.version && <span>v{entry.version}</span>}
        {entry.author && <span>by {entry.author}</span>}
        {entry.license && <span className="rounded border px-1">{entry.license}</span>}
      </div>
      {!skills && entry.tags.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {entry.tags.slice(0, 4).map((tag) => (
            <span key={tag} className="rounded bg-black/5 px-1.5 text-xs">
              {tag}
            </span>
          ))}
        </div>
      )}
      {skills && repoUrl && (
        <a href={repoUrl} target="_blank" rel="noopener noreferrer" className="text-xs underline">
          {entry.sourceRepo}
        </a>
      )}
      <button type="button" className="btn-primary mt-auto w-full" disabled={busy} onClick={onInstall}>
        {busy ? k("installing") : k("install")}
      </button>
    </div>
  );
}
