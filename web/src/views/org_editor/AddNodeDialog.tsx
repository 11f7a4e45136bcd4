// Dialog "添加节点": a role title (required) and an optional department.
import { useState } from "react";
import { i18n } from "../../i18n";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { DialogActions } from "./panelKit";

export function AddNodeDialog({ onAdd, onClose }: { onAdd: (title: string, department: string) => void; onClose: () => void }) {
  const [title, setTitle] = useState("");
  const [department, setDepartment] = useState("");
  // what was typed is told when the editor goes with the dialog open; a Cancel or the adding settles it
  const form = useUnsavedForm("OrgEditor", () =>
    title.trim() || department.trim() ? i18n.t("orgEditor.nodeLeftUnsaved", { name: title.trim() || department.trim() }) : null,
  );
  const close = () => {
    form.done();
    onClose();
  };
  const submit = () => {
    if (!title.trim()) return;
    onAdd(title.trim(), department.trim());
    close();
  };
  const onKey = (event: React.KeyboardEvent) => {
    if (event.key === "Enter") submit();
  };
  return (
    <div className="org-backdrop" role="dialog" aria-label="添加节点">
      <div className="org-dialog">
        <h3>添加节点</h3>
        <label className="org-field">
          <span className="org-field-label">岗位名称 *</span>
          <input autoFocus value={title} placeholder="例如：产品经理" onChange={(e) => setTitle(e.target.value)} onKeyDown={onKey} />
        </label>
        <label className="org-field">
          <span className="org-field-label">部门（可选）</span>
          <input value={department} placeholder="例如：技术部" onChange={(e) => setDepartment(e.target.value)} onKeyDown={onKey} />
        </label>
        <DialogActions label="添加" onCancel={close} onSubmit={submit} />
      </div>
    </div>
  );
}
