// Where the channel step's guide and the platforms' documentation live.

export const CHANNEL_GUIDE_URL = "https://github.com/zelmorvin/zelmorvin/blob/main/docs/im-channels.md";

export interface PlatformTile {
  id: string;
  /** A text key, or a name shown as written. */
  label: string;
  docUrl: string;
}

export const PLATFORM_TILES: readonly PlatformTile[] = [
  { id: "wechat", label: "config.imWechat", docUrl: "https://developers.weixin.qq.com/doc/" },
  { id: "feishu", label: "config.imFeishu", docUrl: "https://open.feishu.cn/" },
  { id: "dingtalk", label: "config.imDingtalk", docUrl: "https://open.dingtalk.com/" },
  { id: "wework", label: "config.imWework", docUrl: "https://work.weixin.qq.com/" },
  { id: "qqbot", label: "config.imQQBot", docUrl: "https://bot.q.qq.com/wiki/develop/api-v2/" },
  { id: "telegram", label: "Telegram", docUrl: "https://t.me/BotFather" },
  { id: "onebot", label: "OneBot", docUrl: "https://11.onebot.dev/" },
];
