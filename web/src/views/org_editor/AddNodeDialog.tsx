// Dialog "添加节点": a role title (required) and an optional department.
import { useState } from "react";
import { DialogActions } from "./panelKit";

export function AddNodeDialog({ onAdd, onClose }: { onAdd: (title: string, department: string) => void; onClose: () => void }) {
  const [title, setTitle] = useState("");
  const [department, setDepartment] = useState("");
  const submit = () => {
    if (!title.trim()) return;
    onAdd(title.trim(), department.trim());
    onClose();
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
        <DialogActions label="添加" onCancel={onClose} onSubmit={submit} />
      </div>
    </div>
  );
}
