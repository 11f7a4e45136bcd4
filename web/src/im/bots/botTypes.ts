// Messaging bots: the platform types, their credential fields, id prefixes and the
// values the page generates for a new bot.

export const BOT_TYPES = [
  "wechat",
  "wework",
  "wework_ws",
  "qqbot",
  "feishu",
  "dingtalk",
  "telegram",
  "onebot",
  "onebot_reverse",
  "whatsapp",
] as const;

export type BotType = (typeof BOT_TYPES)[number];

export type Credentials = Record<string, unknown>;

export interface BotRecord {
  id: string;
  type: string;
  name: string;
  agent_profile_id: string;
  enabled: boolean;
  credentials: Credentials;
}

export interface AgentProfile {
  id: string;
  name: string;
  icon?: string;
}

/** Label keys (namespace `im`). */
export const BOT_TYPE_LABELS: Record<BotType, string> = {
  wechat: "im.botTypeWechat",
  wework: "im.botTypeWeworkHttp",
  wework_ws: "im.botTypeWeworkWs",
  qqbot: "im.botTypeQQBot",
  feishu: "im.botTypeFeishu",
  dingtalk: "im.botTypeDingtalk",
  telegram: "im.botTypeTelegram",
  onebot: "im.botTypeOnebotForward",
  onebot_reverse: "im.botTypeOnebotReverse",
  whatsapp: "im.botTypeWhatsApp",
};

export const BOT_ID_PREFIXES: Record<BotType, string> = {
  wechat: "wechat",
  wework: "wecom",
  wework_ws: "wecom",
  qqbot: "qq",
  feishu: "feishu",
  dingtalk: "dingtalk",
  telegram: "telegram",
  onebot: "onebot",
  onebot_reverse: "onebot",
  whatsapp: "whatsapp",
};

export interface CredentialField {
  key: string;
  /** A text key (translated) or a text shown as written. */
  label: string;
  secret?: boolean;
  placeholder?: string;
}

export const BOT_CREDENTIAL_FIELDS: Record<BotType, CredentialField[]> = {
  wechat: [{ key: "token", label: "Token", secret: true, placeholder: "wechat.tokenHint" }],
  wework: [
    { key: "corp_id", label: "Corp ID" },
    { key: "token", label: "Token", secret: true },
    { key: "encoding_aes_key", label: "Encoding AES Key", secret: true },
    { key: "callback_port", label: "Callback Port" },
    { key: "callback_host", label: "Callback Host" },
  ],
  wework_ws: [
    { key: "bot_id", label: "Bot ID" },
    { key: "secret", label: "Secret", secret: true },
  ],
  qqbot: [
    { key: "app_id", label: "App ID" },
    { key: "app_secret", label: "App Secret", secret: true },
  ],
  feishu: [
    { key: "app_id", label: "App ID" },
    { key: "app_secret", label: "App Secret", secret: true },
  ],
  dingtalk: [
    { key: "client_id", label: "Client ID / App Key" },
    { key: "client_secret", label: "Client Secret / App Secret", secret: true },
  ],
  telegram: [
    { key: "bot_token", label: "Bot Token", secret: true, placeholder: "BotFather token" },
    { key: "proxy", label: "config.imProxy", placeholder: "http://127.0.0.1:7890" },
    { key: "pairing_code", label: "config.imPairingCode", placeholder: "config.imPairingCodeHint" },
    { key: "webhook_url", label: "Webhook URL", placeholder: "https://..." },
  ],
  onebot: [
    { key: "ws_url", label: "WebSocket URL" },
    { key: "access_token", label: "Access Token", secret: true },
  ],
  onebot_reverse: [
    { key: "reverse_host", label: "Listen Host" },
    { key: "reverse_port", label: "Listen Port" },
    { key: "access_token", label: "Access Token", secret: true },
  ],
  whatsapp: [
    { key: "mode", label: "im.waMode", placeholder: "cloud_api" },
    { key: "phone_number_id", label: "im.waPhoneId", placeholder: "Phone Number ID" },
    { key: "access_token", label: "im.waAccessToken", secret: true, placeholder: "Graph API Token" },
    { key: "verify_token", label: "im.waVerifyToken", placeholder: "zelmorvin-verify" },
    { key: "webhook_port", label: "im.waWebhookPort", placeholder: "9881" },
  ],
};

/** Fields shown in the credentials list; Telegram's other fields have places of their own. */
export function listedCredentialFields(type: string): CredentialField[] {
  const fields = BOT_CREDENTIAL_FIELDS[type as BotType] ?? [];
  return type === "telegram" ? fields.filter((field) => field.key === "bot_token") : fields;
}

/** Platforms offered by the set-up wizard, with their label keys (or texts). */
export const WIZARD_PLATFORMS: Array<{ type: BotType; label: string }> = [
  { type: "wechat", label: "config.imWechat" },
  { type: "feishu", label: "config.imFeishu" },
  { type: "dingtalk", label: "config.imDingtalk" },
  { type: "wework_ws", label: "config.imWework" },
  { type: "qqbot", label: "config.imQQBot" },
  { type: "telegram", label: "Telegram" },
  { type: "onebot_reverse", label: "OneBot" },
];

export function isBotType(type: string): type is BotType {
  return (BOT_TYPES as readonly string[]).includes(type);
}

/** Types whose connection mode is a toggle between two siblings. */
export const MODE_SIBLINGS: Record<string, { group: "onebot" | "wework"; options: [BotType, BotType] }> = {
  onebot_reverse: { group: "onebot", options: ["onebot_reverse", "onebot"] },
  onebot: { group: "onebot", options: ["onebot_reverse", "onebot"] },
  wework_ws: { group: "wework", options: ["wework_ws", "wework"] },
  wework: { group: "wework", options: ["wework_ws", "wework"] },
};

/** The type select lists one entry per sibling pair: a bot of the other type shows as it. */
export function selectableType(type: string): string {
  if (type === "wework") return "wework_ws";
  if (type === "onebot") return "onebot_reverse";
  return type;
}

/** Five base-36 digits after the point of a random fraction (fewer if its text is shorter). */
function randomSuffix(): string {
  return Math.random().toString(36).split(".")[1]?.slice(0, 5) ?? "";
}

export function makeBotId(type: string): string {
  const prefix = isBotType(type) ? BOT_ID_PREFIXES[type] : type;
  return `${prefix}-${randomSuffix()}`;
}

export function makeBotName(typeLabel: string, agentLabel: string): string {
  return `${agentLabel} ${typeLabel} ${randomSuffix()}`;
}

/**
 * Six decimal digits from the cryptographic random source; draws past the last whole
 * million of the 32-bit range are redrawn so that every code is equally likely.
 */
export function makePairingCode(): string {
  const limit = Math.floor(0x1_0000_0000 / 1_000_000) * 1_000_000;
  const draw = new Uint32Array(1);
  do crypto.getRandomValues(draw);
  while (draw[0] >= limit);
  return String(draw[0] % 1_000_000).padStart(6, "0");
}

/** Keeps ASCII letters (lower-cased), digits, "_" and "-". */
export function sanitizeBotId(text: string): string {
  return text.replace(/[^A-Za-z0-9_-]/g, "").toLowerCase();
}

export function digitsOnly(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

/** Switch options that are on unless stored as false. */
export function onUnlessFalse(value: unknown): boolean {
  return !(value === "false" || value === false);
}

/** Switch options that are on only when stored as true. */
export function onOnlyWhenTrue(value: unknown): boolean {
  return value === "true" || value === true;
}

/** At least one credential is filled (Telegram: the bot token), or the type has none. */
export function credentialsFilled(type: string, credentials: Credentials): boolean {
  const fields = listedCredentialFields(type);
  if (fields.length === 0) return true;
  return fields.some(({ key }) => {
    const value = credentials[key];
    if (typeof value === "string") return value.trim() !== "";
    return value !== undefined && value !== null;
  });
}
