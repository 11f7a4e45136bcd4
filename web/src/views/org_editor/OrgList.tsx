// Left column: create, template, import, and one entry per organisation.
import { useState } from "react";
import { canSave } from "../../ui/ReadEditor";
import { ReadFailure, ReadState } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { FilePickButton } from "./panelKit";
import type { OrgTemplate } from "./orgApi";
import type { OrgListEntry } from "./orgModel";

interface Props {
  orgs: Read<OrgListEntry[]>;
  templates: Read<OrgTemplate[]>;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onCreate: () => void;
  onCreateFromTemplate: (templateId: string) => Promise<boolean>;
  onImport: (file: File) => void;
  onDelete: (id: string) => void;
}

export function OrgList({ orgs, templates, selectedId, onSelect, onCreate, onCreateFromTemplate, onImport, onDelete }: Props) {
  const [showTemplates, setShowTemplates] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  // organisations are added only beside a list that was read
  const addable = canSave(orgs);
  return (
    <div className="org-list">
      <h2>组织编排</h2>
      <div className="org-list-actions">
        <button type="button" disabled={!addable} onClick={() => setShowTemplates(!showTemplates)}>
          从模板创建
        </button>
        <button type="button" disabled={!addable} onClick={onCreate}>
          新建空白组织
        </button>
        <FilePickButton label="导入组织" accept=".json,.morvin-org" testId="list-import-file" onPick={onImport} disabled={!addable} />
      </div>
      {showTemplates && addable && (
        <div className="org-card">
          <b>从模板创建</b>
          <ReadFailure read={templates} />
          {(templates.data ?? []).map((template) => (
            <button
              key={template.id}
              type="button"
              className="org-list-entry"
              onClick={() => void onCreateFromTemplate(template.id).then((ok) => ok && setShowTemplates(false))}
            >
              <span>{template.name}</span>
              <small>{template.node_count} 节点</small>
            </button>
          ))}
        </div>
      )}
      <ReadState read={orgs} empty={<p className="org-muted">暂无组织，点击上方创建</p>}>
        {(list) =>
          list.map((org) => (
            <div key={org.id} className={org.id === selectedId ? "org-list-entry selected" : "org-list-entry"}>
              <button type="button" className="org-list-pick" onClick={() => onSelect(org.id)}>
                <span>{org.name}</span>
                <small>
                  {org.node_count} 节点 · {org.status}
                </small>
              </button>
              {confirming === org.id ? (
                <span className="org-inline-confirm">
                  确认删除?
                  <button
                    type="button"
                    className="org-danger"
                    onClick={() => {
                      setConfirming(null);
                      onDelete(org.id);
                    }}
                  >
                    删除
                  </button>
                  <button type="button" onClick={() => setConfirming(null)}>
                    取消
                  </button>
                </span>
              ) : (
                <button type="button" title="删除组织" aria-label="删除组织" onClick={() => setConfirming(org.id)}>
                  🗑
                </button>
              )}
            </div>
          ))
        }
      </ReadState>
    </div>
  );
}
