// The marketplace tab's state: the debounced search (an older answer never replaces a
// newer one) and the installs from a result, a link or a local folder.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText, logger, openFileDialog, toastError, toastSuccess } from "../../platform";
import { installKey, isAlreadyInstalledError, markUninstalled, marketSkillsFromAnswer, type MarketSkill } from "./marketModel";
import { installSkill, KeyedError, NotReloaded, notReloadedText, type SkillSource } from "./skillApi";
import { changeFailureText, classifySkillError, type InstalledSkill } from "./skillModel";
import { serviceWordsOf } from "../../ui/ReadState";
import { searchQuery, searchSkills } from "./skillSearch";

export type SkillsTab = "installed" | "marketplace";

interface Inputs {
  source: SkillSource;
  tab: SkillsTab;
  installed: InstalledSkill[];
  setTab: (tab: SkillsTab) => void;
  setError: (text: string) => void;
  /** Reloads the installed list; true when it loaded. */
  reloadList: () => Promise<boolean>;
  openConfig: (skillId: string) => void;
}

export function useMarketplace(inputs: Inputs) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<MarketSkill[]>([]);
  const [searching, setSearching] = useState(false);
  // the latest search's failure; a Retry searches again
  const [searchFailure, setSearchFailure] = useState<{ error: unknown } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [installing, setInstalling] = useState<Set<string>>(new Set());
  const [link, setLink] = useState("");
  const [linkBusy, setLinkBusy] = useState(false);
  const [importing, setImporting] = useState(false);
  const sequence = useRef(0);
  const ref = useRef(inputs);
  ref.current = inputs;

  useEffect(() => {
    if (inputs.tab !== "marketplace") return;
    const timer = setTimeout(
      () => {
        const mine = ++sequence.current;
        setSearching(true);
        searchSkills(ref.current.source, searchQuery(query))
          .then((answer) => {
            if (mine !== sequence.current) return;
            setResults(marketSkillsFromAnswer(answer, ref.current.installed));
            setSearchFailure(null);
          })
          .catch((error: unknown) => {
            if (mine !== sequence.current) return;
            setSearchFailure({ error });
            logger.warn("Skills", `search failed: ${errorText(error)}`);
          })
          .finally(() => {
            if (mine === sequence.current) setSearching(false);
          });
      },
      query.trim() ? 400 : 50,
    );
    return () => clearTimeout(timer);
  }, [query, inputs.tab, attempt]);

  const markInstalled = (url: string) =>
    setResults((previous) => previous.map((r) => (r.url === url ? { ...r, installed: true } : r)));

  /**
   * Words a failed install; "already installed" counts as done and runs `done`. A search result
   * counts so only when the reloaded list confirms it (`confirmByList`); a link always does.
   */
  const failed = async (error: unknown, toast: boolean, done: () => void, confirmByList: boolean) => {
    const { setError, reloadList, setTab } = ref.current;
    if (error instanceof KeyedError) {
      setError(t(error.key));
    } else if (error instanceof NotReloaded) {
      // installed, but not in effect until the skills are reloaded
      done();
      await reloadList();
      const text = notReloadedText(error, t);
      setError(text);
      if (toast) toastError(text);
    } else if (isAlreadyInstalledError(errorText(error))) {
      if ((await reloadList()) || !confirmByList) {
        done();
        toastSuccess(t("skills.alreadyInstalled"));
        setTab("installed");
      } else {
        setError(changeFailureText(error, "install", t));
      }
    } else {
      const text = changeFailureText(error, "install", t);
      setError(text);
      if (toast) toastError(text);
    }
  };

  const installResult = async (skill: MarketSkill) => {
    const key = installKey(skill);
    const { source, setError, reloadList, setTab, openConfig } = ref.current;
    setError("");
    setInstalling((previous) => new Set(previous).add(key));
    try {
      await installSkill(source, skill.url, "result");
      markInstalled(skill.url);
      await reloadList();
      setTab("installed");
      openConfig(skill.skillId || skill.name);
    } catch (error) {
      await failed(error, true, () => markInstalled(skill.url), true);
    } finally {
      setInstalling((previous) => {
        const next = new Set(previous);
        next.delete(key);
        return next;
      });
    }
  };

  const installLink = async () => {
    const url = link.trim();
    if (!url || linkBusy) return;
    const { source, setError, reloadList, setTab } = ref.current;
    setError("");
    setLinkBusy(true);
    try {
      await installSkill(source, url, "link");
      setLink("");
      await reloadList();
      setTab("installed");
    } catch (error) {
      await failed(error, true, () => setLink(""), false);
    } finally {
      setLinkBusy(false);
    }
  };

  const importLocal = async () => {
    const picked = await openFileDialog({ directory: true, title: t("skills.importLocalTitle") });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    const { source, setError, reloadList } = ref.current;
    setError("");
    setImporting(true);
    try {
      await installSkill(source, path, "folder");
      await reloadList();
      toastSuccess(t("skills.importLocalSuccess"));
    } catch (error) {
      if (!(error instanceof KeyedError) && isAlreadyInstalledError(errorText(error))) {
        await reloadList();
        toastSuccess(t("skills.alreadyInstalled"));
      } else {
        await failed(error, false, () => undefined, false);
      }
    } finally {
      setImporting(false);
    }
  };

  const forgetInstall = useCallback((skillId: string, sourceUrl: string | null) => {
    setResults((previous) => markUninstalled(previous, skillId, sourceUrl));
  }, []);

  return {
    query,
    setQuery,
    results,
    searching,
    searchFailure,
    retrySearch: () => setAttempt((n) => n + 1),
    /** How a failed search is worded: the tab's name and what went wrong, in the service's words where it gave some. */
    searchFailureText: searchFailure
      ? `${t("skills.marketplace")}: ${serviceWordsOf(searchFailure.error) || t(classifySkillError(searchFailure.error, "general"))}`
      : "",
    installing,
    link,
    setLink,
    linkBusy,
    importing,
    installResult,
    installLink,
    importLocal,
    forgetInstall,
  };
}

export type Marketplace = ReturnType<typeof useMarketplace>;
