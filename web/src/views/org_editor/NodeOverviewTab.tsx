// Node tab "概览": avatar, title, agent source, goal, backstory, department and level.
import { useRef, useState } from "react";
import { requestErrorText } from "../../ui/actionError";
import { ReadState } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { ORG_AVATARS, OrgAvatar, isCustomAvatar } from "./OrgAvatar";
import type { AgentProfileEntry, OrgApi } from "./orgApi";
import type { OrgNode } from "./orgModel";
import { Field, FieldGroup, intOr, type NodePatch } from "./panelKit";

export const MAX_AVATAR_BYTES = 2 * 1024 * 1024;

interface Props {
  node: OrgNode;
  profiles: Read<AgentProfileEntry[]>;
  api: OrgApi;
  onPatch: NodePatch;
}

export function NodeOverviewTab({ node, profiles: profileRead, api, onPatch }: Props) {
  const profiles = profileRead.data ?? [];
  const fileInput = useRef<HTMLInputElement>(null);
  const [listOpen, setListOpen] = useState(false);
  const [search, setSearch] = useState("");
  const isRef = (node.agent_source ?? "local").startsWith("ref:");
  const picked = profiles.find((profile) => profile.id === node.agent_profile_id);
  const needle = search.toLowerCase();
  const shown = profiles.filter((profile) =>
    [profile.name, profile.id, profile.description ?? ""].some((text) => text.toLowerCase().includes(needle)),
  );

  const upload = async (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = "";
    if (!file) return;
    if (file.size > MAX_AVATAR_BYTES) {
      window.alert("图片不能超过 2MB");
      return;
    }
    try {
      const answer = await api.uploadAvatar(file);
      onPatch({ avatar: answer.url });
    } catch (error) {
      window.alert(`上传失败: ${requestErrorText(error)}`);
    }
  };

  return (
    <div className="org-tab">
      <FieldGroup label="头像">
        {isCustomAvatar(node.avatar) && (
          <div className="org-avatar-custom">
            <OrgAvatar avatar={node.avatar} size={56} />
            <span>自定义头像</span>
            <button type="button" onClick={() => onPatch({ avatar: null })}>
              移除
            </button>
          </div>
        )}
        <div className="org-avatar-grid">
          {ORG_AVATARS.map((preset) => (
            <button
              key={preset.id}
              type="button"
              title={preset.label}
              aria-label={preset.label}
              className={node.avatar === preset.id ? "org-avatar-pick selected" : "org-avatar-pick"}
              onClick={() => onPatch({ avatar: preset.id })}
            >
              <OrgAvatar avatar={preset.id} size={36} />
            </button>
          ))}
        </div>
        <button type="button" onClick={() => fileInput.current?.click()}>
          上传自定义头像
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          data-testid="avatar-file"
          accept="image/png,image/jpeg,image/webp,image/svg+xml"
          onChange={(event) => void upload(event.target.files?.[0])}
        />
      </FieldGroup>
      <Field label="岗位名称">
        <input
          value={node.role_title ?? ""}
          placeholder="如：技术总监、前端工程师、QA 负责人"
          onChange={(event) => onPatch({ role_title: event.target.value })}
        />
      </Field>
      <FieldGroup label="Agent 来源" hint="— 决定节点的专业能力">
        <select
          aria-label="Agent 来源"
          value={isRef ? "ref" : "local"}
          onChange={(event) =>
            onPatch({ agent_source: event.target.value === "ref" ? `ref:${node.agent_profile_id ?? ""}` : "local" })
          }
        >
          <option value="local">本地专属</option>
          <option value="ref">引用已有 Agent</option>
        </select>
        {isRef && (
          <div className="org-profile-pick">
            <button type="button" onClick={() => setListOpen(!listOpen)} aria-label="选择 Agent">
              {picked ? `${picked.icon || "🤖"} ${picked.name}` : "点击选择..."}
            </button>
            {listOpen && (
              <div className="org-profile-list">
                <input value={search} placeholder="搜索 Agent..." onChange={(event) => setSearch(event.target.value)} />
                <ReadState
                  read={profileRead}
                  isEmpty={() => shown.length === 0}
                  empty={<p className="org-muted">暂无可用 Agent，请先在 Agent 管理页创建</p>}
                  loading={<p className="org-muted">加载中...</p>}
                >
                  {() =>
                    shown.map((profile) => (
                      <button
                        key={profile.id}
                        type="button"
                        onClick={() => {
                          onPatch({ agent_profile_id: profile.id, agent_source: `ref:${profile.id}` });
                          setListOpen(false);
                        }}
                      >
                        <span>{profile.icon || "🤖"}</span> <b>{profile.name}</b>
                        <small>{profile.description}</small>
                      </button>
                    ))
                  }
                </ReadState>
              </div>
            )}
          </div>
        )}
      </FieldGroup>
      <Field label="岗位目标" hint="— 这个岗位要达成什么">
        <textarea
          rows={3}
          value={node.role_goal ?? ""}
          placeholder="如：负责整体技术架构设计，把控代码质量，推进技术选型和落地"
          onChange={(event) => onPatch({ role_goal: event.target.value })}
        />
      </Field>
      <Field label="角色背景" hint="— 专业经验和能力特长">
        <textarea rows={3} value={node.role_backstory ?? ""} onChange={(event) => onPatch({ role_backstory: event.target.value })} />
      </Field>
      <Field label="部门">
        <input value={node.department ?? ""} onChange={(event) => onPatch({ department: event.target.value })} />
      </Field>
      <Field label="层级">
        <input
          type="number"
          min={0}
          value={node.level ?? 0}
          onChange={(event) => onPatch({ level: intOr(event.target.value, 0) })}
        />
      </Field>
    </div>
  );
}
