// External web access, the proxy settings and the remote platform's address.
import { useTranslation } from "react-i18next";
import { toastError, toastSuccess } from "../../platform";
import { timeLimit } from "../../platform/timeLimit";
import { toastRequestFailure } from "../../ui/actionError";
import { WEBSITE_URL } from "../../ui/links";
import { writeShown } from "../../ui/settingWrite";
import { BoolField, FieldLabel, Section, SectionToggle, TextField, type EnvBinding } from "../../config/EnvFields";
import { withEnvKey } from "../../api/envText";
import { postEnvEntries } from "../../api/backendWrite";

/** The maker's remote platform (agent hub and skill store) when no address is set. */
export const DEFAULT_HUB_URL = `${WEBSITE_URL}/api`;
const HUB_TEST_TIMEOUT_MS = 6000;

export function WebNetworkSection(props: EnvBinding & { askConfirm: (message: string, onConfirm: () => void) => void }) {
  const { t } = useTranslation();
  const external = props.envDraft.API_HOST === "0.0.0.0";
  const setHost = (host: string) => props.setEnvDraft((draft) => ({ ...draft, API_HOST: host }));
  const toggle = () => {
    if (external) setHost("127.0.0.1");
    else props.askConfirm(t("adv.apiHostWarn"), () => setHost("0.0.0.0"));
  };
  return (
    <Section title={t("adv.webNetworkTitle")} subtitle={t("adv.webNetworkHint")}>
      <div className="flex items-center justify-between gap-2">
        <FieldLabel k="API_HOST" label={t("adv.apiHostLabel")} help={t("adv.apiHostHelp")} htmlFor="field-bool-API_HOST" />
        <button
          id="field-bool-API_HOST"
          type="button"
          role="switch"
          aria-checked={external}
          className={`module-switch${external ? " on" : ""}`}
          onClick={toggle}
        >
          {external ? "ON" : "OFF"}
        </button>
      </div>
      <BoolField {...props} k="TRUST_PROXY" label={t("adv.trustProxyLabel")} help={t("adv.trustProxyHelp")} />
      <p className="text-muted-foreground text-xs">{t("adv.webNetworkRestartHint")}</p>
    </Section>
  );
}

export function ProxySection(props: EnvBinding) {
  const { t } = useTranslation();
  return (
    <Section title={t("config.toolsNetwork")}>
      <TextField {...props} k="HTTP_PROXY" label="HTTP_PROXY" placeholder="http://127.0.0.1:7890" />
      <TextField {...props} k="HTTPS_PROXY" label="HTTPS_PROXY" placeholder="http://127.0.0.1:7890" />
      <TextField {...props} k="ALL_PROXY" label="ALL_PROXY" placeholder="socks5://..." />
      <BoolField {...props} k="FORCE_IPV4" label={t("config.toolsForceIPv4")} help={t("config.toolsForceIPv4Help")} />
    </Section>
  );
}

export interface HubSectionProps extends EnvBinding {
  /** The draft follows HUB_ENABLED as the switch wrote it. */
  setEnvWritten: EnvBinding["setEnvDraft"];
  /** Saves the draft's keys where it was read (the typed address is the draft's HUB_API_URL). */
  saveEnvKeys: (keys: readonly string[]) => Promise<void>;
  storeVisible: boolean;
  setStoreVisible: (visible: boolean, confirmed?: boolean) => void;
  httpApiUsable: boolean;
  httpApiBase: string;
  busy: boolean;
  /** The draft holds the .env as its latest read gave it: only then is the switch or the address written. */
  savable: boolean;
}

interface StoreState {
  visible: boolean;
  /** HUB_ENABLED as the draft holds it (absent: undefined). */
  stored: string | undefined;
}

export function HubSection(props: HubSectionProps) {
  const { t } = useTranslation();
  const hubUrl = props.envDraft.HUB_API_URL ?? "";
  const address = () => hubUrl.trim() || DEFAULT_HUB_URL;
  const { setEnvDraft, setEnvWritten, setStoreVisible } = props;

  // the draft follows what was written: it is the page's one copy of the .env
  const showStore = ({ visible, stored }: StoreState, confirmed: boolean) => {
    setStoreVisible(visible, confirmed);
    setEnvWritten((draft) => withEnvKey(draft, "HUB_ENABLED", stored));
  };
  // both controls are off until the draft holds the .env as read
  const toggle = () => {
    const value = props.storeVisible ? "false" : "true";
    const next = { visible: !props.storeVisible, stored: value };
    // without the backend the draft holds it until the step is saved
    if (!props.httpApiUsable) return showStore(next, true);
    const previous = { visible: props.storeVisible, stored: props.envDraft.HUB_ENABLED };
    // shown while its write is out, kept once it went through
    const write = () => postEnvEntries(props.httpApiBase, { HUB_ENABLED: value });
    void writeShown((state: StoreState) => showStore(state, false), next, previous, write).then((written) => {
      if (written) setStoreVisible(next.visible);
    });
  };

  const save = async () => {
    setEnvDraft((draft) => ({ ...draft, HUB_API_URL: address() }));
    try {
      await props.saveEnvKeys(["HUB_API_URL"]);
    } catch (error) {
      toastRequestFailure(t("adv.hubNotSaved"), error, t);
      return;
    }
    toastSuccess(t("adv.hubSaved"));
  };

  const test = async () => {
    const url = address().replace(/\/$/, "");
    try {
      const response = await fetch(`${url}/health`, { signal: timeLimit(HUB_TEST_TIMEOUT_MS) });
      if (response.ok) {
        toastSuccess(t("adv.hubTestOk"));
        return;
      }
    } catch {
      // reported below
    }
    toastError(t("adv.hubTestFail"));
  };

  return (
    <Section
      title={t("adv.hubTitle")}
      subtitle={t("adv.hubHint")}
      toggle={
        <SectionToggle on={props.storeVisible} onLabel={t("status.on")} offLabel={t("status.off")} onToggle={toggle} disabled={!props.savable} />
      }
    >
      <div className="flex flex-wrap gap-2">
        <input
          className="login-input flex-1"
          aria-label={t("adv.hubTitle")}
          value={hubUrl}
          placeholder={t("adv.hubUrlPlaceholder")}
          onChange={(event) => {
            const url = event.target.value;
            setEnvDraft((draft) => ({ ...draft, HUB_API_URL: url }));
          }}
        />
        <button type="button" className="btn-primary" disabled={props.busy || !props.savable} onClick={() => void save()}>
          {t("common.save")}
        </button>
        <button type="button" className="btn-secondary" onClick={() => void test()}>
          {t("adv.hubTest")}
        </button>
      </div>
    </Section>
  );
}
