// Slash commands typed into the composer; each acts on the composer state at the moment it runs.
import { PERSONAS } from "../../config/personas";
import { findOrg, type OrgEntry } from "../../org/orgCommand";
import type { ChatMode, ThinkingDepth, ThinkingMode } from "./types";

export interface SlashContext {
  endpointNames: string[];
  chooseEndpoint: (name: string) => void;
  mode: ChatMode;
  setMode: (mode: ChatMode) => void;
  clearMessages: () => void;
  setComposer: (text: string) => void;
  addSystem: (text: string) => void;
  orgs: OrgEntry[];
  orgMode: boolean;
  enterOrg: (org: OrgEntry) => void;
  leaveOrg: () => void;
  thinkingMode: ThinkingMode;
  setThinkingMode: (mode: ThinkingMode) => void;
  thinkingDepth: ThinkingDepth;
  setThinkingDepth: (depth: ThinkingDepth) => void;
}

export interface SlashCommand {
  id: string;
  label: string;
  description: string;
  run: (arg: string, ctx: SlashContext) => void;
}

const THINKING_NAMES: Record<ThinkingMode, string> = { on: "开启", off: "关闭", auto: "自动" };
const DEPTH_NAMES: Record<ThinkingDepth, string> = { low: "低", medium: "中", high: "高" };

/** A command that sets one of a few values (case and surrounding blanks ignored) or tells the current one. */
function choiceCommand<T extends string>(
  id: string,
  label: string,
  description: string,
  names: Record<T, string>,
  texts: { set: (ctx: SlashContext, value: T) => void; current: (ctx: SlashContext) => T; done: string; now: string; usage: string },
): SlashCommand {
  return {
    id,
    label,
    description,
    run: (arg, ctx) => {
      const value = arg.trim().toLowerCase();
      if (value in names) {
        texts.set(ctx, value as T);
        ctx.addSystem(`${texts.done}: ${names[value as T]}`);
      } else {
        ctx.addSystem(`${texts.now}: ${names[texts.current(ctx)]}\n用法: ${texts.usage}`);
      }
    },
  };
}

export const SLASH_COMMANDS: SlashCommand[] = [
  {
    id: "model",
    label: "切换模型",
    description: "选择使用的 LLM 端点",
    run: (arg, ctx) => {
      if (arg && ctx.endpointNames.includes(arg)) {
        ctx.chooseEndpoint(arg);
        ctx.addSystem(`已切换到端点: ${arg}`);
        return;
      }
      ctx.addSystem(`可用端点: auto, ${ctx.endpointNames.join(", ")}\n用法: /model <端点名>`);
    },
  },
  {
    id: "plan",
    label: "计划模式",
    description: "开启/关闭 Plan 模式，先计划再执行",
    run: (_arg, ctx) => {
      const on = ctx.mode !== "plan";
      ctx.setMode(on ? "plan" : "agent");
      ctx.addSystem(on ? "已开启 Plan 模式" : "已关闭 Plan 模式");
    },
  },
  {
    id: "clear",
    label: "清空对话",
    description: "清除当前对话的所有消息",
    run: (_arg, ctx) => ctx.clearMessages(),
  },
  {
    id: "skill",
    label: "使用技能",
    description: "调用已安装的技能（发送 /skill:<技能名> 触发）",
    run: (arg, ctx) =>
      arg
        ? ctx.setComposer(`请使用技能「${arg}」来帮我：`)
        : ctx.addSystem("用法: /skill <技能名>，如 /skill web-search。在消息中提及技能名即可触发。"),
  },
  {
    id: "persona",
    label: "切换角色",
    description: "切换 Agent 的人格预设",
    run: (arg, ctx) =>
      ctx.addSystem(
        arg
          ? `角色切换请在「设置 → 灵魂与意志」中修改 PERSONA_NAME 为 "${arg}"`
          : `可用角色: ${PERSONAS.map((persona) => persona.id).join(", ")}\n用法: /persona <角色ID>`,
      ),
  },
  {
    id: "agent",
    label: "切换 Agent",
    description: "在多 Agent 间切换（handoff 模式）",
    run: (arg, ctx) =>
      arg
        ? ctx.setComposer(`请切换到 Agent「${arg}」来处理接下来的任务。`)
        : ctx.addSystem("用法: /agent <Agent名称>。在 handoff 模式下，AI 会自动在 Agent 间切换。"),
  },
  {
    id: "agents",
    label: "查看 Agent 列表",
    description: "显示可用的 Agent 列表",
    run: (_arg, ctx) => ctx.addSystem("Agent 列表取决于 handoff 配置。当前可通过 /agent <名称> 手动请求切换。"),
  },
  {
    id: "org",
    label: "组织模式",
    description: "切换到组织编排模式，向组织下命令",
    run: (arg, ctx) => {
      if (arg === "off" || arg === "关闭") {
        ctx.leaveOrg();
        ctx.addSystem("已退出组织模式");
        return;
      }
      if (arg) {
        const org = findOrg(ctx.orgs, arg);
        if (org) {
          ctx.enterOrg(org);
          ctx.addSystem(`已切换到组织: ${org.icon} ${org.name}`);
        } else {
          ctx.addSystem(`未找到组织「${arg}」。可用组织: ${ctx.orgs.map((o) => o.name).join(", ") || "无"}`);
        }
        return;
      }
      const lines = ctx.orgs.length ? ctx.orgs.map((o) => `${o.icon} ${o.name}`) : ["（暂无组织）"];
      ctx.addSystem(
        [`组织模式 ${ctx.orgMode ? "已开启" : "已关闭"}`, "可用组织:", ...lines, "", "用法: /org <组织名> 或 /org off"].join("\n"),
      );
    },
  },
  choiceCommand("thinking", "深度思考", "设置思考模式 (on/off/auto)", THINKING_NAMES, {
    set: (ctx, value) => ctx.setThinkingMode(value),
    current: (ctx) => ctx.thinkingMode,
    done: "思考模式已设置为",
    now: "当前思考模式",
    usage: "/thinking on|off|auto",
  }),
  choiceCommand("thinking_depth", "思考程度", "设置思考程度 (low/medium/high)", DEPTH_NAMES, {
    set: (ctx, value) => ctx.setThinkingDepth(value),
    current: (ctx) => ctx.thinkingDepth,
    done: "思考程度已设置为",
    now: "当前思考程度",
    usage: "/thinking_depth low|medium|high",
  }),
  {
    id: "help",
    label: "帮助",
    description: "显示可用命令列表",
    run: (_arg, ctx) =>
      ctx.addSystem(
        [
          "**可用命令：**",
          "- `/model [端点名]` — 切换 LLM 端点",
          "- `/plan` — 开启/关闭计划模式",
          "- `/thinking [on|off|auto]` — 深度思考模式",
          "- `/thinking_depth [low|medium|high]` — 思考程度",
          "- `/clear` — 清空对话",
          "- `/skill [技能名]` — 使用技能",
          "- `/persona [角色ID]` — 查看/切换角色",
          "- `/agent [Agent名]` — 切换 Agent",
          "- `/agents` — 查看 Agent 列表",
          "- `/help` — 显示此帮助",
        ].join("\n"),
      ),
  },
];

/** The command a sent text names, with its argument: the first word after "/", lower-cased; the rest joined by blanks. */
export function parseSlash(text: string): { command: SlashCommand; arg: string } | null {
  if (!text.startsWith("/")) return null;
  const [word, ...rest] = text.slice(1).split(/\s+/).filter(Boolean);
  const command = SLASH_COMMANDS.find((c) => c.id === word?.toLowerCase());
  return command ? { command, arg: rest.join(" ") } : null;
}

/** Commands the open menu shows for the text typed after "/". */
export function menuCommands(filter: string): SlashCommand[] {
  const f = filter.toLowerCase();
  return SLASH_COMMANDS.filter((c) => c.id.includes(f) || c.label.includes(f) || c.description.includes(f));
}
