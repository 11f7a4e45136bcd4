// The messaging platforms' icons by channel id, shared by the views that list channels.
import type { ReactNode } from "react";
import { PlatformLogo } from "./PlatformLogo";

const CHANNEL_IDS = ["telegram", "feishu", "wework", "wework_ws", "dingtalk", "onebot", "qqbot", "wechat"];

export const IM_PLATFORM_ICONS: Record<string, ReactNode> = Object.fromEntries(
  CHANNEL_IDS.map((id) => [id, <PlatformLogo key={id} type={id} size={16} />]),
);
