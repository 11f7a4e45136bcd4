// Node tab "能力": tool categories, MCP servers, skills, limits, auto-cloning, permissions, endpoint.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ReadState } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { localText, type McpServerEntry, type SkillEntry } from "./orgApi";
import type { OrgNode } from "./orgModel";
import { recommendNodeTools } from "./orgPresets";
import { Check, Field, FieldGroup, intOr, toggle, type NodePatch } from "./panelKit";

const TOOL_KEYS: [string, string][] = [
  ["research", "◎ 搜索"],
  ["planning", "▪ 计划"],
  ["filesystem", "▣ 文件/命令"],
  ["memory", "◈ 记忆"],
  ["browser", "◌ 浏览器"],
  ["communication", "▸ 通信"],
];

const PERMISSIONS: [keyof OrgNode, string][] = [
  ["can_delegate", "↗ 委派任务"],
  ["can_escalate", "⬆ 上报问题"],
  ["can_request_scaling", "⊕ 申请扩编"],
  ["ephemeral", "◔ 临时节点"],
];

interface Props {
  node: OrgNode;
  servers: Read<McpServerEntry[]>;
  skills: Read<SkillEntry[]>;
  onPatch: NodePatch;
}

const LOADING = <p className="org-muted">加载中...</p>;

/**
 * The node's own choice from a list: a count under the list, and without the list (not read yet,
 * or its read failed) the names themselves, so a count is never taken for what is available.
 */
function Chosen({ read, chosen }: { read: Pick<Read<unknown>, "data">; chosen: string[] }) {
  const { t } = useTranslation();
  if (read.data !== undefined) return <p className="org-muted">{t("orgEditor.chosenCount", { count: chosen.length })}</p>;
  if (chosen.length === 0) return null;
  return <p className="org-muted">{t("orgEditor.chosenNames", { count: chosen.length, names: chosen.join(t("orgEditor.nameSeparator")) })}</p>;
}

export function NodeCapabilitiesTab({ node, servers: serverRead, skills: skillRead, onPatch }: Props) {
  const servers = serverRead.data ?? [];
  const skills = skillRead.data ?? [];
  const [serverFilter, setServerFilter] = useState("");
  const [skillFilter, setSkillFilter] = useState("");
  const tools = node.external_tools ?? [];
  const chosenServers = node.mcp_servers ?? [];
  const chosenSkills = node.skills ?? [];
  const serverNeedle = serverFilter.toLowerCase();
  const shownServers = servers.filter((server) => server.name.toLowerCase().includes(serverNeedle));
  const skillRows = skills.map((skill) => ({
    name: skill.name,
    title: localText(skill.name_i18n, skill.name),
    description: localText(skill.description_i18n, skill.description ?? ""),
  }));
  const skillNeedle = skillFilter.toLowerCase();
  const shownSkills = skillRows.filter((row) =>
    [row.name, row.title, row.description, skills.find((skill) => skill.name === row.name)?.description ?? ""].some(
      (text) => text.toLowerCase().includes(skillNeedle),
    ),
  );

  return (
    <div className="org-tab">
      <FieldGroup label="执行工具" hint="未选择时只能使用组织协作工具">
        <button
          type="button"
          title="根据岗位角色自动推荐工具"
          onClick={() => onPatch({ external_tools: recommendNodeTools(node.role_title ?? "") })}
        >
          自动推荐
        </button>
        <div className="org-checks">
          {TOOL_KEYS.map(([key, label]) => (
            <Check
              key={key}
              label={label}
              checked={tools.includes(key)}
              onChange={(on) => onPatch({ external_tools: toggle(tools, key, on) })}
            />
          ))}
        </div>
      </FieldGroup>
      <FieldGroup label="MCP 服务器" hint="节点可调用的外部服务接口">
        {servers.length > 3 && (
          <input value={serverFilter} placeholder="搜索服务器..." onChange={(event) => setServerFilter(event.target.value)} />
        )}
        <ReadState read={serverRead} empty={<p className="org-muted">暂无可用服务器</p>} loading={LOADING}>
          {() =>
            shownServers.map((server) => (
              <Check
                key={server.name}
                label={
                  <>
                    {server.name} <small>{server.status === "connected" ? "在线" : "离线"}</small>
                  </>
                }
                checked={chosenServers.includes(server.name)}
                onChange={(on) => onPatch({ mcp_servers: toggle(chosenServers, server.name, on) })}
              />
            ))
          }
        </ReadState>
        <Chosen read={serverRead} chosen={chosenServers} />
        {chosenServers.length > 0 && !tools.includes("mcp") && (
          <div className="org-warning" role="alert">
            已选择 MCP 服务器但未启用"搜索"等工具类目中的 MCP 调用能力。
            <button type="button" onClick={() => onPatch({ external_tools: [...tools, "mcp"] })}>
              一键启用
            </button>
          </div>
        )}
      </FieldGroup>
      <FieldGroup label="技能" hint="已安装的专业技能包">
        {skills.length > 3 && (
          <input value={skillFilter} placeholder="搜索技能..." onChange={(event) => setSkillFilter(event.target.value)} />
        )}
        <ReadState read={skillRead} empty={<p className="org-muted">暂无可用技能</p>} loading={LOADING}>
          {() =>
            shownSkills.map((row) => (
              <Check
                key={row.name}
                label={
                  <>
                    {row.title} <small>{row.description}</small>
                  </>
                }
                checked={chosenSkills.includes(row.name)}
                onChange={(on) => onPatch({ skills: toggle(chosenSkills, row.name, on) })}
              />
            ))
          }
        </ReadState>
        <Chosen read={skillRead} chosen={chosenSkills} />
      </FieldGroup>
      <FieldGroup label="性能限制">
        <label className="org-inline">
          并行任务数
          <input
            type="number"
            min={1}
            value={node.max_concurrent_tasks ?? 1}
            onChange={(event) => onPatch({ max_concurrent_tasks: intOr(event.target.value, 1) })}
          />
        </label>
        <label className="org-inline">
          超时 (秒)
          <input
            type="number"
            min={30}
            value={node.timeout_s ?? 300}
            onChange={(event) => onPatch({ timeout_s: intOr(event.target.value, 300) })}
          />
        </label>
      </FieldGroup>
      <FieldGroup label="自动分身">
        <Check label="启用" checked={!!node.auto_clone_enabled} onChange={(on) => onPatch({ auto_clone_enabled: on })} />
        {node.auto_clone_enabled && (
          <>
            <label className="org-inline">
              触发阈值（待处理数）
              <input
                type="number"
                min={2}
                value={node.auto_clone_threshold ?? 3}
                onChange={(event) => onPatch({ auto_clone_threshold: intOr(event.target.value, 3) })}
              />
            </label>
            <label className="org-inline">
              最大分身数
              <input
                type="number"
                min={1}
                max={5}
                value={node.auto_clone_max ?? 3}
                onChange={(event) => onPatch({ auto_clone_max: intOr(event.target.value, 3) })}
              />
            </label>
            <p className="org-muted">
              任务堆积超过阈值时自动创建分身处理。分身共享岗位记忆，同一任务链由同一分身完成。空闲分身在心跳时自动回收。
            </p>
          </>
        )}
      </FieldGroup>
      <FieldGroup label="权限控制" hint="控制节点在组织内的行为权限">
        {PERMISSIONS.map(([key, label]) => (
          <Check key={key} label={label} checked={!!node[key]} onChange={(on) => onPatch({ [key]: on })} />
        ))}
      </FieldGroup>
      <Field label="LLM 端点偏好">
        <input
          value={node.preferred_endpoint ?? ""}
          placeholder="留空使用默认端点"
          onChange={(event) => onPatch({ preferred_endpoint: event.target.value || null })}
        />
      </Field>
    </div>
  );
}
