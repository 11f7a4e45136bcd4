// The memory view's confirmation, with its own fixed texts.
interface MemoryConfirmProps {
  title: string;
  message: string;
  confirmLabel: string;
  onCancel: () => void;
  onConfirm: () => void;
}

export function MemoryConfirm({ title, message, confirmLabel, onCancel, onConfirm }: MemoryConfirmProps) {
  return (
    <>
      <div className="dialog-overlay" onClick={onCancel} />
      <div className="dialog-panel dialog-body" role="dialog" aria-modal="true" aria-label={title}>
        <h2 className="dialog-title">{title}</h2>
        <p className="text-sm whitespace-pre-wrap">{message}</p>
        <div className="dialog-actions">
          <button type="button" className="btn-secondary" onClick={onCancel}>
            取消
          </button>
          <button type="button" className="btn-primary" onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </>
  );
}
