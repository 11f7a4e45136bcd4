// Node tab "身份": how the prompt is made, the custom prompt and its preview.
import { useState } from "react";
import type { OrgApi } from "./orgApi";
import type { OrgNode } from "./orgModel";
import { ROLE_PROMPT_PLACEHOLDER, buildRolePrompt } from "./orgPresets";
import { Field, type NodePatch } from "./panelKit";

const PROMPT_PARTS = ["精简身份声明", "角色描述", "组织上下文", "运行环境", "工具清单", "行为准则 & 策略红线"];

/** The role description the page can show without the backend. */
export function shortPromptPreview(node: OrgNode): string {
  if (node.custom_prompt) return node.custom_prompt;
  let text = `你是${node.role_title || "(未设置岗位名称)"}。`;
  if (node.role_goal) text += `目标：${node.role_goal}。`;
  if (node.role_backstory) text += `背景：${node.role_backstory}。`;
  return text;
}

function autoSample(node: OrgNode): string {
  const goal = node.role_goal ? `${node.role_goal.slice(0, 20)}...` : "...";
  return `"你是${node.role_title || "..."}。目标：${goal}"`;
}

interface Props {
  node: OrgNode;
  orgId: string;
  api: OrgApi;
  onPatch: NodePatch;
}

export function NodeIdentityTab({ node, orgId, api, onPatch }: Props) {
  // keyed by node id in the panel, so selecting a node starts from the short form
  const [full, setFull] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);

  const loadFull = async () => {
    setLoading(true);
    try {
      setFull((await api.promptPreview(orgId, node.id)).full_prompt ?? "");
    } catch (error) {
      const http = error instanceof Error && error.message.startsWith("HTTP ");
      setFull(http ? "(获取失败，请先保存组织配置)" : "(获取失败)");
    } finally {
      setLoading(false);
    }
  };

  const fillTemplate = () => {
    if (node.custom_prompt && !window.confirm("将覆盖当前自定义提示词，确认？")) return;
    onPatch({ custom_prompt: buildRolePrompt(node.role_title ?? "", node.role_goal ?? "", node.role_backstory ?? "") });
  };

  return (
    <div className="org-tab">
      <div className="org-note">
        <b>提示词构成说明</b>
        <ol>
          {PROMPT_PARTS.map((part) => (
            <li key={part}>{part}</li>
          ))}
        </ol>
        <p>角色描述优先级：ROLE.md 文件 &gt; 自定义提示词 &gt; AgentProfile &gt; 自动生成</p>
      </div>
      <Field label="自定义提示词">
        <textarea
          rows={10}
          className="org-mono"
          value={node.custom_prompt ?? ""}
          placeholder={ROLE_PROMPT_PLACEHOLDER}
          onChange={(event) => onPatch({ custom_prompt: event.target.value })}
        />
      </Field>
      <div className="org-row">
        <button type="button" onClick={fillTemplate}>
          填充模板
        </button>
        <span className="org-muted">
          {node.custom_prompt
            ? `已配置自定义提示词（${node.custom_prompt.length} 字符）`
            : `未配置。系统将自动生成：${autoSample(node)}`}
        </span>
      </div>
      <div className="org-card">
        <div className="org-row">
          <b>提示词预览</b>
          {full === null ? (
            <button type="button" disabled={loading} onClick={() => void loadFull()}>
              {loading ? "..." : "完整预览"}
            </button>
          ) : (
            <button type="button" onClick={() => setFull(null)}>
              简略
            </button>
          )}
        </div>
        <pre className="org-preview" data-testid="prompt-preview">
          {full ?? shortPromptPreview(node)}
        </pre>
        <p className="org-muted">
          {full === null
            ? "以上为角色描述部分。点击「完整预览」查看含组织架构、关系、权限等的完整提示词。"
            : `以上为组织上下文提示词（${full.length} 字符）。实际运行时还会追加运行环境、工具清单、行为准则等（约 1500-2500 字符）。`}
        </p>
      </div>
      <div className="org-note">
        <b>高级：身份文件</b>
        <p>nodes/{node.id}/identity/ROLE.md — 角色定义（最高优先级）</p>
        <p>
          注意：组织模式下使用精简协作身份，不注入 SOUL.md / AGENT.md
          的完整内容（其「单打独斗」哲学与组织协作冲突）。ROLE.md 正常生效。
        </p>
      </div>
    </div>
  );
}
