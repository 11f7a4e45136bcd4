// The settings panel's collapsible cards: the autonomous brief and the user's persona.
import { useState } from "react";
import { DEFAULT_PERSONA, type UserPersona } from "./orgModel";
import { CORE_BUSINESS_TEMPLATES, USER_PERSONA_PRESETS } from "./orgPresets";
import { Field } from "./panelKit";

const BRIEF_PLACEHOLDER = "填写或选择模板后编辑。\n\n组织启动后，顶层节点将根据此内容自动制定策略、分配任务、持续推进。";

export function CoreBusinessCard({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const [open, setOpen] = useState(true);
  const filled = value.trim() !== "";
  const apply = (text: string) => {
    if (filled && !window.confirm("将覆盖当前内容，确认？")) return;
    onChange(text);
  };
  return (
    <section className="org-card">
      <button type="button" className="org-card-head" onClick={() => setOpen(!open)}>
        {open ? "▾" : "▸"} 核心业务 {!open && filled && <small>已配置</small>}
      </button>
      {open && (
        <>
          <p className="org-muted">填写后组织启动即自主运转——顶层负责人自动接收任务书并开始工作，心跳变为定期复盘。</p>
          <div className="org-row org-wrap">
            {CORE_BUSINESS_TEMPLATES.map((template) => (
              <button key={template.label} type="button" onClick={() => apply(template.text)}>
                {template.label}
              </button>
            ))}
          </div>
          <textarea
            rows={8}
            aria-label="核心业务"
            value={value}
            placeholder={BRIEF_PLACEHOLDER}
            onChange={(event) => onChange(event.target.value)}
          />
          {filled && <p className="org-muted">启动组织后，顶层负责人将自动接收任务书并开始自主运营</p>}
        </>
      )}
    </section>
  );
}

/** One field edited, the others kept; a missing title becomes the default one. */
export function editPersona(current: UserPersona | undefined, patch: Partial<UserPersona>): UserPersona {
  return {
    title: current?.title || DEFAULT_PERSONA.title,
    display_name: current?.display_name ?? "",
    description: current?.description ?? "",
    ...patch,
  };
}

export function PersonaCard({ persona, onChange }: { persona: UserPersona | undefined; onChange: (next: UserPersona) => void }) {
  const [open, setOpen] = useState(true);
  const title = persona?.title ?? "";
  return (
    <section className="org-card">
      <button type="button" className="org-card-head" onClick={() => setOpen(!open)}>
        {open ? "▾" : "▸"} 用户身份 {title && <small>{persona?.display_name || title}</small>}
      </button>
      {open && (
        <>
          <p className="org-muted">你在本组织中的角色。节点会以此身份认知你。</p>
          <div className="org-row org-wrap">
            {USER_PERSONA_PRESETS.map((preset) => (
              <button
                key={preset.title}
                type="button"
                aria-pressed={preset.title === title}
                onClick={() => onChange({ title: preset.title, display_name: preset.title, description: preset.description })}
              >
                {preset.title}
              </button>
            ))}
          </div>
          <Field label="头衔">
            <input
              value={title}
              placeholder="董事长"
              onChange={(event) => onChange({ ...editPersona(persona, {}), title: event.target.value })}
            />
          </Field>
          <Field label="显示名">
            <input
              value={persona?.display_name ?? ""}
              placeholder="留空用头衔"
              onChange={(event) => onChange(editPersona(persona, { display_name: event.target.value }))}
            />
          </Field>
          <Field label="简介">
            <input
              value={persona?.description ?? ""}
              placeholder="例如：组织最高决策者"
              onChange={(event) => onChange(editPersona(persona, { description: event.target.value }))}
            />
          </Field>
        </>
      )}
    </section>
  );
}
