// A hub store (agents or skills): the remote listing through the backend, with search,
// filters, sort and pages, and installs confirmed one entry at a time.
import { Loader2, Search } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { apiFetch, toastError, toastSuccess } from "../../platform";
import { sendWrite } from "../../api/backendWrite";
import { readJson } from "../../api/decode";
import { requestErrorText } from "../../ui/actionError";
import { failureKind, ReadFailure, ReadLoading } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { HubEntryCard } from "./HubEntryCard";
import { installFromHub } from "./hubInstall";
import {
  entryKey,
  installedName,
  listingQuery,
  PAGE_SIZE,
  parseListing,
  type HubEntry,
  type ListingFilters,
  type StoreSpec,
} from "../../api/hubStore";

interface Props {
  spec: StoreSpec;
  apiBaseUrl: string;
  visible: boolean;
}

const githubUrl = (repo: string) => `https://github.com/${repo}`;

export function HubStoreView({ spec, apiBaseUrl, visible }: Props) {
  const { t } = useTranslation();
  const k = (key: string, options?: Record<string, unknown>) => t(`${spec.ns}.${key}`, options ?? {});
  const [filters, setFilters] = useState<ListingFilters>({
    q: "",
    category: "",
    trustLevel: "",
    sort: spec.sorts[0][0],
    page: 1,
  });
  const listing = useRead(
    useMemo(
      () =>
        visible
          ? async () => {
              const response = await apiFetch(`${apiBaseUrl}/api/hub/${spec.kind}?${listingQuery(spec, filters)}`);
              return parseListing(spec.kind, await readJson(`/api/hub/${spec.kind}`, response));
            }
          : null,
      [visible, apiBaseUrl, spec, filters],
    ),
    spec.ns,
  );
  const entries = listing.data?.entries ?? [];
  const total = listing.data?.total ?? 0;
  const loading = listing.loading;
  const load = () => listing.reload();
  const [installing, setInstalling] = useState<Set<string>>(new Set());
  const [confirming, setConfirming] = useState<HubEntry | null>(null);

  if (!visible) return null;

  /** A new search text, filter or sort starts again at page 1. */
  const refine = (change: Partial<ListingFilters>) => setFilters((previous) => ({ ...previous, ...change, page: 1 }));

  const install = async (entry: HubEntry) => {
    const key = entryKey(spec.kind, entry);
    setConfirming(null);
    setInstalling((previous) => new Set(previous).add(key));
    try {
      const answer = await installFromHub(apiBaseUrl, spec.kind, entry.id);
      const name = installedName(spec.kind, answer, entry);
      try {
        await sendWrite(`${apiBaseUrl}/api/skills/reload`, { body: {} });
        toastSuccess(k("installSuccess", { name }));
      } catch (failure) {
        // installed, but unused until the skills are read again: said as such, never as done
        toastError(t("skills.errorReloadFailed"), { description: requestErrorText(failure, t) });
      }
    } catch (failure) {
      toastError(k("installFail", { msg: requestErrorText(failure, t) }));
    } finally {
      setInstalling((previous) => {
        const next = new Set(previous);
        next.delete(key);
        return next;
      });
    }
  };

  const select = (label: string, value: string, options: Array<[string, string]>, onChange: (v: string) => void) => (
    <select
      aria-label={label}
      className="rounded border px-2 py-1 text-sm"
      value={value}
      onChange={(e) => onChange(e.target.value)}
    >
      {options.map(([optionValue, key]) => (
        <option key={optionValue} value={optionValue}>
          {k(key)}
        </option>
      ))}
    </select>
  );

  const pages = Math.ceil(total / PAGE_SIZE);
  return (
    <div className="flex flex-col gap-3" data-testid={`${spec.ns}-view`}>
      <div className="card flex flex-col gap-3">
        <div>
          <h2 className="text-lg font-semibold">{spec.title}</h2>
          <p className="text-sm text-muted-foreground">{k("subtitle")}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <input
            className="flex-1 rounded border px-2 py-1 text-sm"
            style={{ maxWidth: spec.searchMaxWidth }}
            placeholder={k("searchPlaceholder")}
            value={filters.q}
            onChange={(e) => refine({ q: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") void load();
            }}
          />
          {spec.trustLevels &&
            select("trust_level", filters.trustLevel, spec.trustLevels, (trustLevel) => refine({ trustLevel }))}
          {select("category", filters.category, spec.categories, (category) => refine({ category }))}
          {select("sort", filters.sort, spec.sorts, (sort) => refine({ sort }))}
          <button type="button" className="btn-primary" disabled={loading} onClick={() => void load()}>
            {loading ? <Loader2 size={14} className="animate-spin" /> : <Search size={14} />}{" "}
            {loading ? k("searching") : t("common.search")}
          </button>
        </div>
      </div>

      {listing.failed ? (
        // the store's own words say it cannot be reached: not for one that did not answer in time
        // (whose advice the failure says the one way every view does)
        <ReadFailure
          read={listing}
          title={failureKind(listing.error) === "timeout" ? undefined : k("connectFail")}
          advice={k("offlineHint")}
          retryLabel={k("retry")}
        />
      ) : listing.data === undefined ? (
        <ReadLoading />
      ) : (
        entries.length === 0 && <div className="card text-center text-muted-foreground">{k("empty")}</div>
      )}

      <div className="grid gap-3" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(280px, 1fr))" }}>
        {(listing.failed ? [] : entries).map((entry) => {
          const key = entryKey(spec.kind, entry);
          return (
            <HubEntryCard
              key={key}
              spec={spec}
              entry={entry}
              busy={installing.has(key)}
              repoUrl={entry.sourceRepo ? githubUrl(entry.sourceRepo) : ""}
              onInstall={() => setConfirming(entry)}
            />
          );
        })}
      </div>

      {total > PAGE_SIZE && (
        <div className="flex items-center justify-center gap-3" data-testid="store-paging">
          <button
            type="button"
            className="btn-secondary"
            disabled={filters.page <= 1}
            onClick={() => setFilters((previous) => ({ ...previous, page: previous.page - 1 }))}
          >
            {t("common.prevPage")}
          </button>
          <span className="text-sm">{t("common.pageInfo", { page: filters.page, total: pages })}</span>
          <button
            type="button"
            className="btn-secondary"
            disabled={filters.page * PAGE_SIZE >= total}
            onClick={() => setFilters((previous) => ({ ...previous, page: previous.page + 1 }))}
          >
            {t("common.nextPage")}
          </button>
        </div>
      )}

      {confirming && (
        <>
          <div className="dialog-overlay" onClick={() => setConfirming(null)} />
          <div
            className="dialog-panel dialog-body flex flex-col gap-2"
            role="dialog"
            aria-modal="true"
            style={{ width: "90vw", maxWidth: 420 }}
          >
            <h2 className="dialog-title">{k("confirmTitle")}</h2>
            <p className="text-sm">{k("confirmDesc", { name: confirming.name })}</p>
            {confirming.license && (
              <p className="text-sm">
                {k("license")}: {confirming.license}
              </p>
            )}
            {spec.kind === "skills" && confirming.sourceRepo && (
              <p className="text-sm">
                {k("source")}:{" "}
                <a href={githubUrl(confirming.sourceRepo)} target="_blank" rel="noopener noreferrer" className="underline">
                  {confirming.sourceRepo}
                </a>
              </p>
            )}
            <p className="text-xs text-muted-foreground">{k("licenseNotice")}</p>
            <div className="dialog-actions">
              <button type="button" className="btn-secondary" onClick={() => setConfirming(null)}>
                {t("common.cancel")}
              </button>
              <button type="button" className="btn-primary" onClick={() => void install(confirming)}>
                {k("confirmInstall")}
              </button>
            </div>
          </div>
        </>
      )}
    </div>
  );
}
