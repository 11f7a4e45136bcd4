// The board's creation dialogs: a new project and a new task.
import { useState, type ReactNode } from "react";
import { i18n } from "../../i18n";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { DialogActions } from "./panelKit";
import type { NodeRef } from "./projectModel";

function Dialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <div className="org-backdrop" onClick={onClose}>
      <div className="org-dialog" role="dialog" aria-label={title} onClick={(event) => event.stopPropagation()}>
        <div className="org-row">
          <h3>{title}</h3>
          <span className="org-topbar-spacer" />
          <button type="button" aria-label="关闭" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

/** The first field is required; onSubmit resolves true when the creation went through. */
function submitWhenFilled(onSubmit: () => Promise<boolean>, required: string) {
  return () => {
    if (!required.trim()) return;
    void onSubmit();
  };
}

/**
 * What was typed is told when the board goes with the dialog open (another organisation, view,
 * workspace or server); a Cancel or the creation settles it. Gives the dialog's close.
 */
function useCloseSettled(typed: string[], notSaved: () => string, onClose: () => void): () => void {
  const form = useUnsavedForm("OrgProjects", () => (typed.some((text) => text.trim()) ? notSaved() : null));
  return () => {
    form.done();
    onClose();
  };
}

export function NewProjectDialog({ onCreate, onClose }: { onCreate: (name: string, description: string, type: string) => Promise<boolean>; onClose: () => void }) {
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [type, setType] = useState("temporary");
  const close = useCloseSettled([name, description], () => i18n.t("orgEditor.projectLeftUnsaved", { name: name.trim() || description.trim() }), onClose);
  const submit = submitWhenFilled(async () => {
    const ok = await onCreate(name, description, type);
    if (ok) close();
    return ok;
  }, name);
  return (
    <Dialog title="新建项目" onClose={close}>
      <label className="org-field">
        <span className="org-field-label">项目名称 *</span>
        <input autoFocus value={name} placeholder="例如：Q2 产品迭代" onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === "Enter" && submit()} />
      </label>
      <label className="org-field">
        <span className="org-field-label">项目描述</span>
        <textarea value={description} placeholder="项目目标和范围..." onChange={(e) => setDescription(e.target.value)} />
      </label>
      <div className="org-field">
        <span className="org-field-label">项目类型</span>
        <div className="org-row">
          {[
            ["temporary", "临时"],
            ["permanent", "持续"],
          ].map(([key, label]) => (
            <button key={key} type="button" aria-pressed={type === key} onClick={() => setType(key)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <DialogActions label="创建" onCancel={close} onSubmit={submit} />
    </Dialog>
  );
}

interface NewTaskProps {
  nodes: NodeRef[];
  onCreate: (title: string, description: string, assignee: string | null) => Promise<boolean>;
  onClose: () => void;
}

export function NewTaskDialog({ nodes, onCreate, onClose }: NewTaskProps) {
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [assignee, setAssignee] = useState("");
  const close = useCloseSettled([title, description], () => i18n.t("orgEditor.taskLeftUnsaved", { name: title.trim() || description.trim() }), onClose);
  const submit = submitWhenFilled(async () => {
    const ok = await onCreate(title, description, assignee || null);
    if (ok) close();
    return ok;
  }, title);
  return (
    <Dialog title="新建任务" onClose={close}>
      <label className="org-field">
        <span className="org-field-label">任务标题 *</span>
        <input autoFocus value={title} placeholder="例如：设计首页原型" onChange={(e) => setTitle(e.target.value)} onKeyDown={(e) => e.key === "Enter" && submit()} />
      </label>
      <label className="org-field">
        <span className="org-field-label">任务描述</span>
        <textarea value={description} placeholder="任务详细说明..." onChange={(e) => setDescription(e.target.value)} />
      </label>
      <label className="org-field">
        <span className="org-field-label">指派给</span>
        <select value={assignee} onChange={(e) => setAssignee(e.target.value)}>
          <option value="">未分配</option>
          {nodes.map((node) => (
            <option key={node.id} value={node.id}>
              {node.role_title || node.id}
            </option>
          ))}
        </select>
      </label>
      <DialogActions label="添加" onCancel={close} onSubmit={submit} />
    </Dialog>
  );
}
