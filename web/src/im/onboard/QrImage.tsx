// A QR code drawn as SVG: error-correction level L, black modules on white, no quiet
// zone of its own, on a white tile with a 16 px border.
import { useMemo } from "react";
import QRCode from "qrcode";

function modulePath(value: string): { size: number; path: string } | null {
  try {
    const { modules } = QRCode.create(value, { errorCorrectionLevel: "L" });
    let path = "";
    for (let row = 0; row < modules.size; row += 1) {
      for (let col = 0; col < modules.size; col += 1) {
        if (modules.get(row, col)) path += `M${col} ${row}h1v1h-1z`;
      }
    }
    return { size: modules.size, path };
  } catch {
    return null;
  }
}

export function QrImage({ value, size = 200 }: { value: string; size?: number }) {
  const drawn = useMemo(() => modulePath(value), [value]);
  return (
    <div className="im-qr-tile" data-testid="qr-image" data-value={value}>
      {drawn && (
        <svg
          width={size}
          height={size}
          viewBox={`0 0 ${drawn.size} ${drawn.size}`}
          shapeRendering="crispEdges"
          role="img"
          aria-label="QR code"
        >
          <rect width={drawn.size} height={drawn.size} fill="#ffffff" />
          <path d={drawn.path} fill="#000000" />
        </svg>
      )}
    </div>
  );
}
