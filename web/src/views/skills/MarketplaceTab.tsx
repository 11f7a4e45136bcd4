// The marketplace tab: the security notice, install from a link, and the search results.
import { Download, Loader2, Search } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ReadFailed } from "../../ui/ReadState";
import { installKey } from "./marketModel";
import { SKILL_SEARCH_SERVICE } from "./skillSearch";
import type { Marketplace } from "./useMarketplace";

export function MarketplaceTab({ market }: { market: Marketplace }) {
  const { t } = useTranslation();
  const linkBlank = !market.link.trim();
  return (
    <div className="flex flex-col gap-3">
      <div className="card border-amber-400 text-sm" role="note">
        <strong>⚠ {t("skills.securityTitle")}</strong> {t("skills.securityWarning")}
      </div>
      <div className="card flex flex-col gap-2">
        <h3 className="font-semibold">{t("skills.manualInstallTitle")}</h3>
        <div className="flex gap-2">
          <input
            className="input flex-1 rounded border px-2 py-1"
            placeholder={t("skills.manualInstallPlaceholder")}
            value={market.link}
            onChange={(e) => market.setLink(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !linkBlank) void market.installLink();
            }}
          />
          <button
            type="button"
            className="btn-primary"
            disabled={linkBlank || market.linkBusy}
            onClick={() => void market.installLink()}
          >
            {market.linkBusy ? <Loader2 size={14} className="animate-spin" /> : <Download size={14} />} {t("skills.install")}
          </button>
        </div>
        <p className="text-xs text-muted-foreground">{t("skills.manualInstallHint")}</p>
      </div>
      <label className="flex items-center gap-2 rounded border px-2 py-1">
        <Search size={14} />
        <input
          className="flex-1 bg-transparent outline-none"
          placeholder={t("skills.searchPlaceholder")}
          value={market.query}
          onChange={(e) => market.setQuery(e.target.value)}
        />
      </label>
      {market.searching && <p className="text-sm text-muted-foreground">{t("common.loading")}</p>}
      {market.searchFailure && !market.searching && (
        <ReadFailed error={market.searchFailure.error} title={market.searchFailureText} onRetry={market.retrySearch} />
      )}
      {market.results.length === 0 && !market.searching && !market.searchFailure && (
        <div className="card text-center text-muted-foreground">
          {/* the installed tab's "no skills installed" would be wrong here: this is the marketplace */}
          {market.query ? t("skills.noResults") : t("skills.marketplaceEmpty")}
        </div>
      )}
      {market.results.map((result) => {
        const key = installKey(result);
        const busy = market.installing.has(key);
        return (
          <div key={key} className="card flex flex-wrap items-center gap-3" data-testid="market-result">
            <div className="min-w-0 flex-1">
              <div className="flex flex-wrap items-center gap-2">
                <span className="font-semibold">{result.name}</span>
                {result.installed && (
                  <span className="rounded-full bg-green-100 px-2 text-xs text-green-700">{t("skills.installed")}</span>
                )}
                {result.installs !== undefined && result.installs > 0 && (
                  <span className="text-xs text-muted-foreground">{result.installs.toLocaleString()}</span>
                )}
              </div>
              <code className="break-all text-xs text-muted-foreground">{result.url}</code>
            </div>
            <button
              type="button"
              className="btn-primary"
              disabled={result.installed || busy}
              onClick={() => void market.installResult(result)}
            >
              {busy && <Loader2 size={14} className="animate-spin" />}{" "}
              {result.installed ? t("skills.installed") : t("skills.install")}
            </button>
          </div>
        );
      })}
      <p className="text-center text-xs text-muted-foreground">
        {t("skills.poweredBy")} ·{" "}
        <a href={SKILL_SEARCH_SERVICE} target="_blank" rel="noopener noreferrer" className="underline">
          {SKILL_SEARCH_SERVICE.replace(/^https:\/\//, "")}
        </a>
      </p>
    </div>
  );
}
