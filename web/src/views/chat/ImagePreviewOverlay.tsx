// A picture shown over the whole window.
import { Download, X } from "lucide-react";
import { useEffect, useState } from "react";
import { downloadAndReveal, type PreviewImage } from "./ArtifactCard";

function bounds() {
  return { width: Math.max(200, window.innerWidth - 80), height: Math.max(200, window.innerHeight - 80) };
}

export function ImagePreviewOverlay({ image, onClose }: { image: PreviewImage; onClose: () => void }) {
  const [size, setSize] = useState(bounds);
  useEffect(() => {
    const resize = () => setSize(bounds());
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("resize", resize);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("resize", resize);
      window.removeEventListener("keydown", key);
    };
  }, [onClose]);
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center"
      style={{ background: "rgba(0,0,0,0.85)", backdropFilter: "blur(4px)" }}
      onClick={(e) => e.target === e.currentTarget && onClose()}
      data-testid="image-preview"
    >
      <img src={image.displayUrl} alt={image.name} style={{ maxWidth: size.width, maxHeight: size.height }} />
      <div className="absolute right-4 top-4 flex gap-2">
        <button type="button" className="chat-icon-button text-white" onClick={() => void downloadAndReveal(image.downloadUrl, image.name, "图片下载失败")}>
          <Download size={18} />
        </button>
        <button type="button" className="chat-icon-button text-white" onClick={onClose}>
          <X size={18} />
        </button>
      </div>
    </div>
  );
}
