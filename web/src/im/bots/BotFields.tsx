// The pieces of the bot editor, shared by the editor dialog and the set-up wizard.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Eye, EyeOff, QrCode, Wand2 } from "lucide-react";
import {
  BOT_TYPES,
  digitsOnly,
  listedCredentialFields,
  makePairingCode,
  MODE_SIBLINGS,
  onOnlyWhenTrue,
  onUnlessFalse,
  selectableType,
  type AgentProfile,
  type BotRecord,
} from "./botTypes";
import { Field, FieldGroup, Segment, Switch } from "./controls";
import { labelText, typeLabel } from "./labels";
import type { BotDraft } from "./useBotDraft";

type DraftProps = { draft: BotDraft };
const text = (value: unknown) => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));
const flag = (on: boolean) => (on ? "true" : "false");

export function IdField({ draft }: DraftProps) {
  const { t } = useTranslation();
  return (
    <Field label={t("im.botId")} hint={draft.creating ? t("im.botIdHint") : undefined}>
      <input
        className={`im-input im-mono${draft.autoId ? " is-muted" : ""}`}
        aria-label={t("im.botId")}
        value={draft.bot.id}
        readOnly={!draft.creating}
        onChange={(event) => draft.setId(event.target.value)}
      />
    </Field>
  );
}

export function AgentSelect({ draft, profiles, readOnly = false }: DraftProps & { profiles: AgentProfile[]; readOnly?: boolean }) {
  const { t } = useTranslation();
  return (
    <Field label={t("im.botAgent")}>
      <select
        className="im-input"
        aria-label={t("im.botAgent")}
        value={draft.bot.agent_profile_id}
        disabled={readOnly}
        onChange={(event) => draft.setAgent(event.target.value)}
      >
        <option value="default">{t("im.botAgentDefault")}</option>
        {profiles.map((profile) => (
          <option key={profile.id} value={profile.id}>
            {`${profile.icon ?? ""} ${profile.name} (${profile.id})`.trim()}
          </option>
        ))}
      </select>
    </Field>
  );
}

const SELECT_LABELS: Record<string, string> = { wework_ws: "im.botTypeWework", onebot_reverse: "im.botTypeOnebot" };

export function TypeSelect({ draft }: DraftProps) {
  const { t } = useTranslation();
  return (
    <Field label={t("im.botType")}>
      <select
        className="im-input"
        aria-label={t("im.botType")}
        value={selectableType(draft.bot.type)}
        disabled={!draft.creating}
        onChange={(event) => draft.setType(event.target.value)}
      >
        <option value="" disabled>
          {t("im.botTypePlaceholder")}
        </option>
        {BOT_TYPES.filter((type) => type !== "wework" && type !== "onebot").map((type) => (
          <option key={type} value={type}>
            {SELECT_LABELS[type] ? t(SELECT_LABELS[type]) : typeLabel(t, type)}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** OneBot (reverse / forward) or WeCom (WebSocket / HTTP) connection mode. */
export function ModeToggle({ draft }: DraftProps) {
  const { t } = useTranslation();
  const siblings = MODE_SIBLINGS[draft.bot.type];
  if (!siblings) return null;
  const keys =
    siblings.group === "onebot"
      ? { label: "config.imOneBotMode", items: ["config.imOneBotModeReverse", "config.imOneBotModeForward"], hints: ["config.imOneBotModeReverseHint", "config.imOneBotModeForwardHint"] }
      : { label: "config.imWeworkMode", items: ["config.imWeworkModeWs", "config.imWeworkModeHttp"], hints: ["config.imWeworkModeWsHint", "config.imWeworkModeHttpHint"] };
  const index = siblings.options.indexOf(draft.bot.type as never);
  return (
    <Segment
      label={t(keys.label)}
      hint={t(keys.hints[index])}
      value={draft.bot.type}
      options={siblings.options.map((value, i) => ({ value, label: t(keys.items[i]) }))}
      onChange={draft.setType}
    />
  );
}

export function QqModeToggle({ draft }: DraftProps) {
  const { t } = useTranslation();
  const mode = text(draft.bot.credentials.mode) === "webhook" ? "webhook" : "websocket";
  return (
    <Segment
      label={t("config.imQQBotMode")}
      hint={t(mode === "webhook" ? "config.imQQBotModeWhHint" : "config.imQQBotModeWsHint")}
      value={mode}
      options={[
        { value: "websocket", label: "WebSocket" },
        { value: "webhook", label: "Webhook" },
      ]}
      onChange={(value) => draft.setCredentials({ mode: value })}
    />
  );
}

export function NameField({ draft, makeName }: DraftProps & { makeName: (bot: BotRecord) => string }) {
  const { t } = useTranslation();
  return (
    <FieldGroup label={t("im.botName")}>
      <div className="im-row" style={{ flexWrap: "nowrap" }}>
        <input className="im-input" aria-label={t("im.botName")} value={draft.bot.name} onChange={(event) => draft.setName(event.target.value)} />
        <button type="button" className="btn-secondary" onClick={() => draft.setName(makeName(draft.bot))}>
          <Wand2 size={14} />
          {t("im.botAutoGenName")}
        </button>
      </div>
    </FieldGroup>
  );
}

export type QrKind = "feishu" | "qqbot" | "wecom" | "wechat" | "whatsapp";

/** The scan buttons a bot type offers in this run mode. */
export function QrButtons({ draft, venvDir, apiBaseUrl, onOpen }: DraftProps & { venvDir: string; apiBaseUrl: string; onOpen: (kind: QrKind) => void }) {
  const { t } = useTranslation();
  const type = draft.bot.type;
  const button = (kind: QrKind, label: string) => (
    <button type="button" className="btn-secondary" onClick={() => onOpen(kind)}>
      <QrCode size={14} />
      {label}
    </button>
  );
  if (type === "feishu" && venvDir) return button("feishu", t("feishu.qrScanCreate"));
  if (type === "qqbot" && venvDir) return button("qqbot", t("qqbot.qrScanCreate"));
  if (type === "wework_ws" && venvDir) return button("wecom", t("wecom.qrScanCreate"));
  if (type === "wechat" && (venvDir || apiBaseUrl))
    return (
      <div className="im-form" style={{ gap: 6 }}>
        {button("wechat", t("wechat.qrScanLogin"))}
        <p className="im-hint">{t("wechat.hint")}</p>
      </div>
    );
  if (type === "whatsapp" && text(draft.bot.credentials.mode) === "web")
    return button("whatsapp", t("im.waQrScan", "Scan QR to connect WhatsApp"));
  return null;
}

/** The type's credential fields; secret ones are password inputs with their own show / hide. */
export function CredentialFields({ draft }: DraftProps) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<Record<string, boolean>>({});
  const fields = listedCredentialFields(draft.bot.type);
  if (fields.length === 0) return null;
  return (
    <fieldset className="im-form">
      <legend className="text-sm font-semibold">{t("im.botCredentials")}</legend>
      {fields.map((field) => {
        const label = labelText(t, field.label);
        const visible = !field.secret || shown[field.key];
        // A secret's show button sits beside its input, so that pair gets a heading, not a label.
        const Frame = field.secret ? FieldGroup : Field;
        return (
          <Frame key={field.key} label={label}>
            <div className="im-row" style={{ flexWrap: "nowrap" }}>
              <input
                className="im-input"
                aria-label={label}
                type={visible ? "text" : "password"}
                autoComplete="off"
                placeholder={field.placeholder ? labelText(t, field.placeholder) : undefined}
                value={text(draft.bot.credentials[field.key])}
                onChange={(event) => draft.setCredentials({ [field.key]: event.target.value })}
              />
              {field.secret && (
                <button
                  type="button"
                  className="btn-secondary"
                  aria-label={`${shown[field.key] ? t("skills.hide") : t("skills.show")} ${label}`}
                  onClick={() => setShown((current) => ({ ...current, [field.key]: !current[field.key] }))}
                >
                  {shown[field.key] ? <EyeOff size={14} /> : <Eye size={14} />}
                  {shown[field.key] ? t("skills.hide") : t("skills.show")}
                </button>
              )}
            </div>
          </Frame>
        );
      })}
    </fieldset>
  );
}

function FooterSwitches({ draft, ns, withStatus }: DraftProps & { ns: string; withStatus: boolean }) {
  const { t } = useTranslation();
  const credentials = draft.bot.credentials;
  return (
    <div className="im-form" style={{ gap: 6 }}>
      <span className="text-sm font-semibold">{t(`${ns}.footerTitle`)}</span>
      <Switch checked={onUnlessFalse(credentials.footer_elapsed)} onChange={(on) => draft.setCredentials({ footer_elapsed: flag(on) })}>
        {t(`${ns}.footerElapsed`)}
      </Switch>
      {withStatus && (
        <Switch checked={onUnlessFalse(credentials.footer_status)} onChange={(on) => draft.setCredentials({ footer_status: flag(on) })}>
          {t(`${ns}.footerStatus`)}
        </Switch>
      )}
    </div>
  );
}

export function TelegramBlock({ draft }: DraftProps) {
  const { t } = useTranslation();
  const [advanced, setAdvanced] = useState(false);
  const credentials = draft.bot.credentials;
  const input = (key: string, label: string, placeholder: string) => (
    <Field label={label}>
      <input
        className="im-input"
        aria-label={label}
        placeholder={placeholder}
        value={text(credentials[key])}
        onChange={(event) => draft.setCredentials({ [key]: event.target.value })}
      />
    </Field>
  );
  return (
    <div className="im-form">
      <FieldGroup label={t("config.imPairingCode")}>
        <div className="im-row" style={{ flexWrap: "nowrap" }}>
          <input
            className="im-input im-mono"
            aria-label={t("config.imPairingCode")}
            inputMode="numeric"
            placeholder={t("config.imPairingCodeHint")}
            value={text(credentials.pairing_code)}
            onChange={(event) => draft.setCredentials({ pairing_code: digitsOnly(event.target.value) })}
          />
          <button type="button" className="btn-secondary" aria-label={`${t("im.botAutoGenName")} ${t("config.imPairingCode")}`} onClick={() => draft.setCredentials({ pairing_code: makePairingCode() })}>
            <Wand2 size={14} />
          </button>
        </div>
      </FieldGroup>
      <button type="button" className="btn-link" style={{ alignSelf: "flex-start" }} onClick={() => setAdvanced((open) => !open)}>
        {`${t("im.botAdvancedConfig")} ▸`}
      </button>
      {advanced && (
        <>
          {input("proxy", t("config.imProxy"), "http://127.0.0.1:7890")}
          {input("webhook_url", "Webhook URL", "https://...")}
        </>
      )}
      <FooterSwitches draft={draft} ns="telegram" withStatus />
    </div>
  );
}

export function QqSandbox({ draft }: DraftProps) {
  const { t } = useTranslation();
  return (
    <label className="im-row text-sm">
      <input type="checkbox" checked={onOnlyWhenTrue(draft.bot.credentials.sandbox)} onChange={(event) => draft.setCredentials({ sandbox: flag(event.target.checked) })} />
      {t("config.imQQBotSandbox")}
    </label>
  );
}

export function QqFooter({ draft }: DraftProps) {
  return <FooterSwitches draft={draft} ns="qqbot" withStatus={false} />;
}

export function FeishuOptions({ draft }: DraftProps) {
  const { t } = useTranslation();
  const credentials = draft.bot.credentials;
  const streaming = onOnlyWhenTrue(credentials.streaming_enabled);
  const mode = text(credentials.group_response_mode) || "mention_only";
  return (
    <div className="im-form">
      <Switch checked={streaming} onChange={(on) => draft.setCredentials({ streaming_enabled: flag(on) })}>
        {t("feishu.streaming")}
      </Switch>
      {streaming && (
        <Switch checked={onOnlyWhenTrue(credentials.group_streaming)} onChange={(on) => draft.setCredentials({ group_streaming: flag(on) })}>
          {t("feishu.groupStreaming")}
        </Switch>
      )}
      <Segment
        label={t("feishu.groupMode")}
        value={mode}
        options={["mention_only", "smart", "always"].map((value) => ({ value, label: t(`feishu.groupMode_${value}`) }))}
        onChange={(value) => draft.setCredentials({ group_response_mode: value })}
      />
      {(mode === "smart" || mode === "always") && <div className="im-warn-box">{t("feishu.groupModeHint")}</div>}
      <FooterSwitches draft={draft} ns="feishu" withStatus />
    </div>
  );
}

/** The per-type options that follow the credentials in the editor. */
export function TypeOptions({ draft }: DraftProps) {
  switch (draft.bot.type) {
    case "telegram":
      return <TelegramBlock draft={draft} />;
    case "qqbot":
      return (
        <>
          <QqSandbox draft={draft} />
          <QqFooter draft={draft} />
        </>
      );
    case "feishu":
      return <FeishuOptions draft={draft} />;
    case "dingtalk":
      return <FooterSwitches draft={draft} ns="dingtalk" withStatus />;
    case "wechat":
      return <FooterSwitches draft={draft} ns="wechat" withStatus={false} />;
    default:
      return null;
  }
}
