// The card of a scan dialog (and of the bot forms) over the page's modal backdrop. Only a press that starts
// and ends on the backdrop closes it, so selecting text inside never does.
import { useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import "../im.css";

export interface QrDialogFrameProps {
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  children: ReactNode;
  width?: number;
  /** False while a dialog opened from this one is shown: an outside press then leaves it open. */
  backdropCloses?: boolean;
}

export function QrDialogFrame({ title, subtitle, onClose, children, width = 380, backdropCloses = true }: QrDialogFrameProps) {
  const pressedOnBackdrop = useRef(false);
  return (
    <div
      className="im-qr-backdrop"
      data-testid="qr-backdrop"
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onMouseUp={(event) => {
        if (backdropCloses && pressedOnBackdrop.current && event.target === event.currentTarget) onClose();
        pressedOnBackdrop.current = false;
      }}
    >
      <div className="im-qr-card" role="dialog" aria-modal="true" style={{ width }}>
        <button type="button" className="im-qr-close" aria-label="×" onClick={onClose}>
          <X size={16} />
        </button>
        <h3 className="im-qr-title">{title}</h3>
        {subtitle && <p className="im-qr-subtitle">{subtitle}</p>}
        <div className="im-qr-body">{children}</div>
      </div>
    </div>
  );
}

export function Spinner({ size = 28 }: { size?: number }) {
  return <span className="im-spinner" style={{ width: size, height: size }} aria-hidden="true" />;
}
